// The system-call filter's compiler; see filter.h. The program: the architecture's check, then a
// binary search over ranges of call numbers that share one decision, whose leaves test the few
// calls between them that decide otherwise; every jump to a decision goes to a pool after the
// search that holds each decision once (a return, or a jump to the block of rules of the calls
// that look at their arguments, shared by the calls with the same rules). The kernel converts
// and compiles every instruction when the filter is loaded (some 0.7 us each here) and runs it for
// every call number, so a short program with short paths loads fastest.
#include "filter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <map>

#if defined(__x86_64__)
const uint32_t nativeArch = AUDIT_ARCH_X86_64;
const uint32_t abiBits = 0x40000000; // the x32 ABI's calls on the same architecture number
#elif defined(__aarch64__)
const uint32_t nativeArch = AUDIT_ARCH_AARCH64;
const uint32_t abiBits = 0;
#else
#error "the system-call filter knows x86_64 and aarch64 only"
#endif

uint32_t allowCall() { return SECCOMP_RET_ALLOW; }
uint32_t failCall(int error) { return SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA); }
uint32_t killProcess() { return SECCOMP_RET_KILL_PROCESS; }
uint32_t notifyJudge() { return SECCOMP_RET_USER_NOTIF; }

namespace {

using Code = std::vector<sock_filter>;

// What a range of call numbers gets: an action, or the block of rules at index block.
struct Decision {
    bool returns;
    uint32_t action;
    size_t block;
    bool operator==(const Decision &o) const {
        return returns == o.returns && (returns ? action == o.action : block == o.block);
    }
};

struct Range {
    uint32_t from; // up to the next range's from
    Decision decision;
};

uint32_t argumentLow(unsigned arg) {
    uint32_t at = uint32_t(offsetof(seccomp_data, args) + 8 * arg);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    at += 4;
#endif
    return at;
}

bool sameMatches(const std::vector<Match> &a, const std::vector<Match> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Match &x, const Match &y) {
        return x.arg == y.arg && x.mask == y.mask && x.value == y.value;
    });
}

bool sameRules(const std::vector<const Rule *> &a, const std::vector<const Rule *> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Rule *x, const Rule *y) {
        return x->action == y->action && sameMatches(x->when, y->when);
    });
}

// Where a jump of a draft goes: an instruction of the draft (its index), the instruction after
// the jump's own, or an entry of the pool that follows the draft's code.
struct Target {
    enum { op, next, pooled } kind;
    size_t at;
};

// Code whose jumps still name their targets, and its pool: the decisions that its jumps reach,
// each once, as a return or as a jump to a block of rules. Laid out, the pool follows the code,
// so that a decision shared by many calls costs one instruction.
struct Draft {
    struct Op {
        sock_filter f;
        Target jt, jf;
    };
    std::vector<Op> ops;
    std::vector<Decision> pool;

    Target pooled(const Decision &d) {
        size_t k = size_t(std::find(pool.begin(), pool.end(), d) - pool.begin());
        if (k == pool.size()) pool.push_back(d);
        return {Target::pooled, k};
    }
    size_t jump(uint16_t op, uint32_t k, Target jt, Target jf) {
        ops.push_back({BPF_JUMP(BPF_JMP | op | BPF_K, k, 0, 0), jt, jf});
        return ops.size() - 1;
    }
    size_t statement(sock_filter f) {
        ops.push_back({f, {Target::next, 0}, {Target::next, 0}});
        return ops.size() - 1;
    }
    // The code, its pool after it: false where a conditional jump would not reach its target.
    // A pooled jump to a block is an unconditional jump, whose place and block go to blocks.
    bool layOut(Code &code, std::vector<std::pair<size_t, size_t>> &blocks) const {
        code.clear();
        auto place = [&](const Target &t, size_t at, uint8_t &offset) {
            size_t to = t.kind == Target::op     ? t.at
                        : t.kind == Target::next ? at + 1
                                                 : ops.size() + t.at;
            if (to <= at || to - at - 1 > 255) return false;
            offset = uint8_t(to - at - 1);
            return true;
        };
        for (size_t at = 0; at < ops.size(); ++at) {
            sock_filter f = ops[at].f;
            if (BPF_CLASS(f.code) == BPF_JMP && !place(ops[at].jt, at, f.jt)) return false;
            if (BPF_CLASS(f.code) == BPF_JMP && !place(ops[at].jf, at, f.jf)) return false;
            code.push_back(f);
        }
        for (const Decision &d : pool) {
            if (!d.returns) blocks.push_back({code.size(), d.block});
            sock_filter f = BPF_STMT(BPF_RET | BPF_K, d.action);
            if (!d.returns) f = BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0);
            code.push_back(f);
        }
        return true;
    }
};

// A call's rules in order: each match loads its argument, masks it and goes on while it holds,
// else on to the next rule; the first rule that holds returns its action, and a call that no rule
// holds for gets otherwise. The returns are pooled; a block too long for that returns at each
// rule's end.
Code block(const std::vector<const Rule *> &rules, uint32_t otherwise) {
    Draft d;
    std::vector<size_t> failing; // the last rule's jumps where its matches fail
    for (const Rule *r : rules) {
        size_t first = d.ops.size();
        for (size_t at : failing)
            d.ops[at].jf =
                r->when.empty() ? d.pooled({true, r->action, 0}) : Target{Target::op, first};
        failing.clear();
        if (r->when.empty()) break; // it holds for every call that reaches it
        for (size_t m = 0; m < r->when.size(); ++m) {
            const Match &match = r->when[m];
            d.statement(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow(match.arg)));
            if (match.mask != 0xffffffffu)
                d.statement(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, match.mask));
            bool last = m + 1 == r->when.size();
            failing.push_back(
                d.jump(BPF_JEQ, match.value,
                       last ? d.pooled({true, r->action, 0}) : Target{Target::next, 0},
                       {Target::next, 0}));
        }
    }
    for (size_t at : failing) d.ops[at].jf = d.pooled({true, otherwise, 0});
    Code code;
    std::vector<std::pair<size_t, size_t>> none;
    if (d.layOut(code, none)) return code;
    code.clear();
    for (const Rule *r : rules) {
        size_t length = 1; // the return
        for (const Match &m : r->when) length += m.mask != 0xffffffffu ? 3 : 2;
        for (const Match &m : r->when) {
            code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow(m.arg)));
            length -= 1;
            if (m.mask != 0xffffffffu) {
                code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, m.mask));
                length -= 1;
            }
            length -= 1;
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m.value, 0, uint8_t(length)));
        }
        code.push_back(BPF_STMT(BPF_RET | BPF_K, r->action));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, otherwise));
    return code;
}

// A leaf of the search over call numbers: from its first call to the next leaf's, one decision,
// but for the exceptions: runs of calls, each with a decision of its own, tested one by one.
struct Exception {
    uint64_t from, to; // [from, to); to is 2^32 for the last run of all
    Decision decision;
};
struct Leaf {
    uint32_t from;
    Decision decision;
    std::vector<Exception> exceptions;
};

// What an exception costs: a comparison for a single call or the runs that end the numbers, two
// for another run.
size_t exceptionCost(uint64_t from, uint64_t to) { return to - from == 1 || to >> 32 ? 1 : 2; }

// The ranges as leaves, so that the search's comparisons (one fewer than its leaves) and the
// leaves' exceptions together are fewest: a run of calls between two ranges of one decision is
// tested in the leaf rather than split from it by two comparisons. A leaf spans at most six
// ranges: the kernel runs the filter for every call number when it loads it, and longer leaves
// make those paths long enough to cost more than the instructions they save (here: 198
// instructions, the smallest of the four filters, load in some 135 us, 194 with leaves of 24 ranges
// in 170).
std::vector<Leaf> leavesOf(const std::vector<Range> &ranges) {
    const size_t widest = 6;
    size_t n = ranges.size();
    auto to = [&](size_t k) {
        return k + 1 < n ? uint64_t(ranges[k + 1].from) : uint64_t(1) << 32;
    };
    // best[j]: the least cost of ranges [0, j); from[j]: where its last leaf starts.
    std::vector<size_t> best(n + 1, SIZE_MAX), from(n + 1, 0);
    best[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        std::vector<std::pair<Decision, size_t>> own; // each decision's exception costs
        size_t total = 0;
        for (size_t j = i; j < n && j < i + widest; ++j) {
            size_t c = exceptionCost(ranges[j].from, to(j));
            total += c;
            auto at = std::find_if(own.begin(), own.end(),
                                   [&](const auto &o) { return o.first == ranges[j].decision; });
            if (at == own.end())
                own.push_back({ranges[j].decision, c});
            else
                at->second += c;
            size_t kept = 0;
            for (const auto &o : own) kept = std::max(kept, o.second);
            size_t cost = best[i] + (i > 0) + total - kept;
            if (cost < best[j + 1]) best[j + 1] = cost, from[j + 1] = i;
        }
    }
    std::vector<Leaf> leaves;
    for (size_t j = n; j > 0; j = from[j]) {
        size_t i = from[j];
        // The decision that the most of the leaf's cost goes with, as leavesOf counted it.
        std::vector<std::pair<Decision, size_t>> own;
        for (size_t k = i; k < j; ++k) {
            auto at = std::find_if(own.begin(), own.end(),
                                   [&](const auto &o) { return o.first == ranges[k].decision; });
            size_t c = exceptionCost(ranges[k].from, to(k));
            if (at == own.end())
                own.push_back({ranges[k].decision, c});
            else
                at->second += c;
        }
        Decision d = std::max_element(own.begin(), own.end(), [](const auto &a, const auto &b) {
                         return a.second < b.second;
                     })->first;
        Leaf leaf{ranges[i].from, d, {}};
        for (size_t k = i; k < j; ++k)
            if (!(ranges[k].decision == d))
                leaf.exceptions.push_back({ranges[k].from, to(k), ranges[k].decision});
        leaves.push_back(leaf);
    }
    std::reverse(leaves.begin(), leaves.end());
    return leaves;
}

// A leaf's tests, the call number in A: where the leaf begins (the pool's entry for one without
// exceptions).
Target leaf(Draft &d, const Leaf &l) {
    if (l.exceptions.empty()) return d.pooled(l.decision);
    size_t first = d.ops.size();
    std::vector<std::pair<size_t, bool>> onwards; // jumps to the next test: where, on true
    for (const Exception &e : l.exceptions) {
        for (auto [at, onTrue] : onwards)
            (onTrue ? d.ops[at].jt : d.ops[at].jf) = {Target::op, d.ops.size()};
        onwards.clear();
        Target hit = d.pooled(e.decision), later = {Target::next, 0};
        if (e.to - e.from == 1) {
            onwards.push_back({d.jump(BPF_JEQ, uint32_t(e.from), hit, later), false});
        } else if (e.to >> 32) {
            onwards.push_back({d.jump(BPF_JGE, uint32_t(e.from), hit, later), false});
        } else {
            size_t low = d.jump(BPF_JGE, uint32_t(e.from), {Target::next, 0}, later);
            size_t high = d.jump(BPF_JGE, uint32_t(e.to), later, hit);
            onwards.push_back({low, false});
            onwards.push_back({high, true});
        }
    }
    for (auto [at, onTrue] : onwards) (onTrue ? d.ops[at].jt : d.ops[at].jf) = d.pooled(l.decision);
    return {Target::op, first};
}

// The search over leaves[lo, hi), in preorder: each comparison, then what is below it where the
// number is less, then where it is not.
Target tree(Draft &d, const std::vector<Leaf> &leaves, size_t lo, size_t hi) {
    if (hi - lo == 1) return leaf(d, leaves[lo]);
    size_t mid = (lo + hi) / 2;
    size_t node = d.jump(BPF_JGE, leaves[mid].from, {Target::next, 0}, {Target::next, 0});
    Target less = tree(d, leaves, lo, mid);
    Target more = tree(d, leaves, mid, hi);
    d.ops[node].jf = less, d.ops[node].jt = more;
    return {Target::op, node};
}

// The search over leaves[lo, hi), the call number in A: one draft with its pool where every jump
// reaches, else two halves behind a comparison. Jumps to blocks (where, and to which) go to jumps.
Code search(const std::vector<Leaf> &leaves, size_t lo, size_t hi,
            std::vector<std::pair<size_t, size_t>> &jumps) {
    Draft d;
    Target entry = tree(d, leaves, lo, hi);
    if (entry.kind == Target::pooled) d.pool = {d.pool[entry.at]}; // a leaf without tests
    Code code;
    std::vector<std::pair<size_t, size_t>> own;
    if (d.layOut(code, own)) {
        jumps.insert(jumps.end(), own.begin(), own.end());
        return code;
    }
    size_t mid = (lo + hi) / 2;
    std::vector<std::pair<size_t, size_t>> lessJumps, moreJumps;
    Code less = search(leaves, lo, mid, lessJumps), more = search(leaves, mid, hi, moreJumps);
    code.clear();
    // A conditional jump reaches 255 instructions; past that, over an unconditional one.
    if (less.size() <= 255) {
        code.push_back(
            BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, leaves[mid].from, uint8_t(less.size()), 0));
    } else {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, leaves[mid].from, 0, 1));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JA, uint32_t(less.size()), 0, 0));
    }
    for (auto [where, to] : lessJumps) jumps.push_back({code.size() + where, to});
    code.insert(code.end(), less.begin(), less.end());
    for (auto [where, to] : moreJumps) jumps.push_back({code.size() + where, to});
    code.insert(code.end(), more.begin(), more.end());
    return code;
}

} // namespace

bool compileFilter(const std::vector<Rule> &rules, uint32_t otherwise,
                   std::vector<sock_filter> &out) {
    // Each call's rules, in order; a rule after one without matches could never hold.
    std::map<uint32_t, std::vector<const Rule *>> calls;
    for (const Rule &r : rules) {
        if (r.call < 0) continue;
        for (const Match &m : r.when)
            if (m.arg >= 6) return false; // a call has six arguments
        auto &list = calls[uint32_t(r.call)];
        if (!list.empty() && list.back()->when.empty()) return false;
        list.push_back(&r);
    }
    // Blocks for the calls whose rules look at arguments, one for each list of rules.
    std::vector<std::vector<const Rule *>> blocks;
    std::vector<Range> ranges = {{0, {true, otherwise, 0}}};
    auto decide = [&](uint32_t from, Decision d) {
        if (ranges.back().decision == d) return;
        if (ranges.back().from == from) ranges.pop_back();
        if (!ranges.empty() && ranges.back().decision == d) return;
        ranges.push_back({from, d});
    };
    for (const auto &entry : calls) {
        uint32_t call = entry.first;
        const std::vector<const Rule *> &list = entry.second;
        Decision d = {true, 0, 0};
        if (list.size() == 1 && list[0]->when.empty()) {
            d.action = list[0]->action;
        } else {
            d.returns = false;
            d.block = size_t(std::find_if(blocks.begin(), blocks.end(),
                                          [&](const auto &b) { return sameRules(b, list); }) -
                             blocks.begin());
            if (d.block == blocks.size()) blocks.push_back(list);
        }
        decide(call, d);
        decide(call + 1, {true, otherwise, 0}); // the numbers after it, until the next call's
    }
    Code code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, killProcess()),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    if (abiBits) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, abiBits, 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, killProcess()));
    }
    std::vector<std::pair<size_t, size_t>> jumps;
    std::vector<Leaf> leaves = leavesOf(ranges);
    Code tree = search(leaves, 0, leaves.size(), jumps);
    size_t treeAt = code.size();
    code.insert(code.end(), tree.begin(), tree.end());
    std::vector<size_t> blockAt;
    for (const auto &b : blocks) {
        blockAt.push_back(code.size());
        Code c = block(b, otherwise);
        code.insert(code.end(), c.begin(), c.end());
    }
    for (auto [where, to] : jumps) {
        size_t at = treeAt + where;
        code[at].k = uint32_t(blockAt[to] - at - 1);
    }
    if (code.size() > BPF_MAXINSNS) return false;
    out = std::move(code);
    return true;
}
