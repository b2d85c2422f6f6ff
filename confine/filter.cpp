// The system-call filter's compiler; see filter.h. The program: the architecture's check, a
// binary search over the call numbers that have rules, then each call's rules in order. The
// kernel simulates the filter for every call number when it is loaded, so a short path through
// it is what makes loading cheap.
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

// Code with forward jumps to labels: a conditional jump reaches only 255 instructions, so each
// one skips over or falls into an unconditional jump, whose reach is 32 bits.
struct Assembler {
    std::vector<sock_filter> code;
    std::vector<long> labels;
    std::vector<std::pair<size_t, int>> fixups; // an unconditional jump and its label

    int label() {
        labels.push_back(-1);
        return int(labels.size()) - 1;
    }
    void place(int l) { labels[size_t(l)] = long(code.size()); }
    void stmt(uint16_t op, uint32_t k) { code.push_back(BPF_STMT(op, k)); }
    void jump(int l) {
        fixups.push_back({code.size(), l});
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0));
    }
    // Goes to l when (A test k) holds, or when it does not.
    void jumpIf(uint16_t test, uint32_t k, int l, bool holds = true) {
        uint8_t skip = holds ? 1 : 0;
        code.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, k, uint8_t(1 - skip), skip));
        jump(l);
    }
    bool finish() {
        for (auto [at, l] : fixups) {
            long to = labels[size_t(l)];
            if (to <= long(at)) return false;
            code[at].k = uint32_t(to - long(at) - 1);
        }
        return code.size() <= BPF_MAXINSNS;
    }
};

uint32_t argumentLow(unsigned arg) {
    uint32_t at = uint32_t(offsetof(seccomp_data, args) + 8 * arg);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    at += 4;
#endif
    return at;
}

void dispatch(Assembler &a, const std::vector<long> &calls, size_t lo, size_t hi,
              const std::map<long, int> &blocks, int otherwise) {
    if (hi - lo <= 3) {
        for (size_t k = lo; k < hi; ++k) a.jumpIf(BPF_JEQ, uint32_t(calls[k]), blocks.at(calls[k]));
        a.jump(otherwise);
        return;
    }
    size_t mid = (lo + hi) / 2;
    int right = a.label();
    a.jumpIf(BPF_JGE, uint32_t(calls[mid]), right);
    dispatch(a, calls, lo, mid, blocks, otherwise);
    a.place(right);
    dispatch(a, calls, mid, hi, blocks, otherwise);
}

} // namespace

bool compileFilter(const std::vector<Rule> &rules, uint32_t otherwise,
                   std::vector<sock_filter> &code) {
    Assembler a;
    a.stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    a.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0));
    a.stmt(BPF_RET | BPF_K, killProcess());
    a.stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    if (abiBits) {
        a.code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, abiBits, 0, 1));
        a.stmt(BPF_RET | BPF_K, killProcess());
    }
    std::map<long, int> blocks;
    for (const Rule &r : rules)
        if (r.call >= 0 && !blocks.count(r.call)) blocks[r.call] = a.label();
    std::vector<long> calls;
    for (auto &b : blocks) calls.push_back(b.first);
    int rest = a.label();
    dispatch(a, calls, 0, calls.size(), blocks, rest);
    for (long call : calls) {
        a.place(blocks[call]);
        bool decided = false; // a rule without matches ends the call's rules
        for (const Rule &r : rules) {
            if (r.call != call) continue;
            if (decided) return false; // a rule that could never hold: the list is wrong
            decided = r.when.empty();
            int next = a.label();
            for (const Match &m : r.when) {
                a.stmt(BPF_LD | BPF_W | BPF_ABS, argumentLow(m.arg));
                if (m.mask != 0xffffffffu) a.stmt(BPF_ALU | BPF_AND | BPF_K, m.mask);
                a.jumpIf(BPF_JEQ, m.value, next, false);
            }
            a.stmt(BPF_RET | BPF_K, r.action);
            a.place(next);
        }
        a.jump(rest);
    }
    a.place(rest);
    a.stmt(BPF_RET | BPF_K, otherwise);
    if (!a.finish()) return false;
    code = std::move(a.code);
    return true;
}
