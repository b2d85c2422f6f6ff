// The system-call filter's compiler; see filter.h. The program: the architecture's check, then a
// binary search over ranges of call numbers that share one decision, whose leaves return it at
// once; a call whose rules look at its arguments jumps to a block of those rules, shared by the
// calls with the same rules. The kernel runs the filter for every call number when it is loaded,
// and its JIT compiles every instruction, so a short program with shallow paths loads fastest.
#include "filter.h"

#include <algorithm>
#include <cstddef>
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

// A call's rules in order: each match loads its argument, masks it and falls through while it
// holds, else skips to the next rule; the first rule that holds returns its action, and a call
// that no rule holds for gets otherwise.
Code block(const std::vector<const Rule *> &rules, uint32_t otherwise) {
    Code code;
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

// The search over ranges[lo, hi), the call number in A. A leaf returns its action, or jumps to
// its block, whose place is patched in later (jumps holds where each such jump is and to what).
void search(const std::vector<Range> &ranges, size_t lo, size_t hi, Code &code,
            std::vector<std::pair<size_t, size_t>> &jumps) {
    if (hi - lo == 1) {
        const Decision &d = ranges[lo].decision;
        if (d.returns) {
            code.push_back(BPF_STMT(BPF_RET | BPF_K, d.action));
        } else {
            jumps.push_back({code.size(), d.block});
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0));
        }
        return;
    }
    size_t mid = (lo + hi) / 2;
    Code left;
    std::vector<std::pair<size_t, size_t>> leftJumps;
    search(ranges, lo, mid, left, leftJumps);
    // A conditional jump reaches 255 instructions; past that, over an unconditional one.
    if (left.size() <= 255) {
        code.push_back(
            BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, ranges[mid].from, uint8_t(left.size()), 0));
    } else {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, ranges[mid].from, 0, 1));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JA, uint32_t(left.size()), 0, 0));
    }
    size_t leftAt = code.size();
    code.insert(code.end(), left.begin(), left.end());
    for (auto [where, to] : leftJumps) jumps.push_back({leftAt + where, to});
    search(ranges, mid, hi, code, jumps);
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
    Code tree;
    search(ranges, 0, ranges.size(), tree, jumps);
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
