// The system-call filter's compiler on its own: its code, run by a small interpreter of seccomp's
// classic BPF, against the rule list read directly, for the policy and for seeded random lists;
// and, where libseccomp is installed, against libseccomp's filter for the same rules.
#include "filter.h"
#include "policy.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <random>
#include <set>
#include <string>
#include <vector>
#ifdef HAVE_LIBSECCOMP
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__x86_64__)
const uint32_t nativeArch = AUDIT_ARCH_X86_64;
const bool x32Killed = true;
#elif defined(__aarch64__)
const uint32_t nativeArch = AUDIT_ARCH_AARCH64;
const bool x32Killed = false;
#endif
const uint32_t x32Bit = 0x40000000;
const uint64_t high = 0xffffffff00000000u;

using Args = std::array<uint64_t, 6>;

// Null when the kernel would load code, else why it would not; instructions that the kernel takes
// but the compiler has no use for are refused too.
const char *loadable(const std::vector<sock_filter> &code) {
    if (code.empty() || code.size() > BPF_MAXINSNS) return "no program, or one too long";
    for (size_t pc = 0; pc < code.size(); ++pc) {
        const sock_filter &i = code[pc];
        size_t left = code.size() - pc - 1;
        switch (i.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            if (i.k % 4 || i.k + 4 > sizeof(seccomp_data)) return "a load outside seccomp_data";
            break;
        case BPF_ALU | BPF_AND | BPF_K:
        case BPF_RET | BPF_K:
            break;
        case BPF_JMP | BPF_JA:
            if (i.k >= left) return "a jump past the end";
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
        case BPF_JMP | BPF_JGE | BPF_K:
        case BPF_JMP | BPF_JGT | BPF_K:
        case BPF_JMP | BPF_JSET | BPF_K:
            if (i.jt >= left || i.jf >= left) return "a jump past the end";
            break;
        default:
            return "an instruction outside seccomp's subset";
        }
    }
    if (code.back().code != (BPF_RET | BPF_K)) return "no return at the end";
    return nullptr;
}

// Runs loadable code on d; false when it tests the accumulator before loading it.
bool run(const std::vector<sock_filter> &code, const seccomp_data &d, uint32_t &action) {
    uint32_t a = 0;
    bool loaded = false;
    for (size_t pc = 0;; ++pc) {
        const sock_filter &i = code[pc];
        uint16_t op = i.code;
        if (op == (BPF_RET | BPF_K)) return action = i.k, true;
        if (op == (BPF_LD | BPF_W | BPF_ABS)) {
            std::memcpy(&a, reinterpret_cast<const char *>(&d) + i.k, 4);
            loaded = true;
            continue;
        }
        if (op == (BPF_JMP | BPF_JA)) {
            pc += i.k;
            continue;
        }
        if (!loaded) return false;
        if (op == (BPF_ALU | BPF_AND | BPF_K)) {
            a &= i.k;
            continue;
        }
        bool holds = BPF_OP(op) == BPF_JEQ   ? a == i.k
                     : BPF_OP(op) == BPF_JGE ? a >= i.k
                     : BPF_OP(op) == BPF_JGT ? a > i.k
                                             : (a & i.k) != 0;
        pc += holds ? i.jt : i.jf;
    }
}

// The rule list read directly.
uint32_t decide(const std::vector<Rule> &rules, uint32_t otherwise, const seccomp_data &d) {
    if (d.arch != nativeArch) return killProcess();
    if (x32Killed && (uint32_t(d.nr) & x32Bit)) return killProcess();
    for (const Rule &r : rules) {
        if (r.call < 0 || uint32_t(r.call) != uint32_t(d.nr)) continue;
        bool all = true;
        for (const Match &m : r.when) all = all && (uint32_t(d.args[m.arg]) & m.mask) == m.value;
        if (all) return r.action;
    }
    return otherwise;
}

// Whether the compiler should take the list: no rule after a rule of the same call without
// matches. (The lists here are far below the kernel's length limit.)
bool wellFormed(const std::vector<Rule> &rules) {
    std::set<long> decided;
    for (const Rule &r : rules) {
        if (r.call >= 0 && decided.count(r.call)) return false;
        if (r.when.empty()) decided.insert(r.call);
    }
    return true;
}

// The inputs a filter is judged on. Every call of calls, with and without the x32 bit, under the
// plain arguments, and on every arch of foreign with zero arguments; each rule's satisfying
// arguments on every call of the list and its neighbours, and on every call of calls when wide;
// each match's edges on the rule's own call.
struct Sweep {
    std::vector<uint32_t> calls;
    std::vector<uint32_t> foreign;
    std::vector<Args> plain;
    bool wide;
};

std::vector<uint32_t> callsUpTo(uint32_t last) {
    std::vector<uint32_t> calls;
    for (uint32_t c = 0; c <= last; ++c) calls.push_back(c);
    for (uint32_t c : {0x3fffffffu, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu})
        calls.push_back(c);
    return calls;
}

// Every architecture the kernel names but this filter's, and near misses of its own.
std::vector<uint32_t> foreignArchs() {
    std::vector<uint32_t> all = {
        AUDIT_ARCH_AARCH64,  AUDIT_ARCH_ALPHA,       AUDIT_ARCH_ARCOMPACT, AUDIT_ARCH_ARCOMPACTBE,
        AUDIT_ARCH_ARCV2,    AUDIT_ARCH_ARCV2BE,     AUDIT_ARCH_ARM,       AUDIT_ARCH_ARMEB,
        AUDIT_ARCH_C6X,      AUDIT_ARCH_C6XBE,       AUDIT_ARCH_CRIS,      AUDIT_ARCH_CSKY,
        AUDIT_ARCH_FRV,      AUDIT_ARCH_H8300,       AUDIT_ARCH_HEXAGON,   AUDIT_ARCH_I386,
        AUDIT_ARCH_IA64,     AUDIT_ARCH_M32R,        AUDIT_ARCH_M68K,      AUDIT_ARCH_MICROBLAZE,
        AUDIT_ARCH_MIPS,     AUDIT_ARCH_MIPSEL,      AUDIT_ARCH_MIPS64,    AUDIT_ARCH_MIPS64N32,
        AUDIT_ARCH_MIPSEL64, AUDIT_ARCH_MIPSEL64N32, AUDIT_ARCH_NDS32,     AUDIT_ARCH_NDS32BE,
        AUDIT_ARCH_NIOS2,    AUDIT_ARCH_OPENRISC,    AUDIT_ARCH_PARISC,    AUDIT_ARCH_PARISC64,
        AUDIT_ARCH_PPC,      AUDIT_ARCH_PPC64,       AUDIT_ARCH_PPC64LE,   AUDIT_ARCH_RISCV32,
        AUDIT_ARCH_RISCV64,  AUDIT_ARCH_S390,        AUDIT_ARCH_S390X,     AUDIT_ARCH_SH,
        AUDIT_ARCH_SHEL,     AUDIT_ARCH_SH64,        AUDIT_ARCH_SHEL64,    AUDIT_ARCH_SPARC,
        AUDIT_ARCH_SPARC64,  AUDIT_ARCH_TILEGX,      AUDIT_ARCH_TILEGX32,  AUDIT_ARCH_TILEPRO,
        AUDIT_ARCH_UNICORE,  AUDIT_ARCH_X86_64,      AUDIT_ARCH_XTENSA,    0u,
        0xffffffffu};
#ifdef AUDIT_ARCH_LOONGARCH64
    all.insert(all.end(), {AUDIT_ARCH_LOONGARCH32, AUDIT_ARCH_LOONGARCH64});
#endif
    for (int bit = 0; bit < 32; ++bit) all.push_back(nativeArch ^ (1u << bit));
    std::vector<uint32_t> foreign;
    for (uint32_t a : all)
        if (a != nativeArch) foreign.push_back(a);
    return foreign;
}

Args filled(uint64_t v) {
    Args a;
    a.fill(v);
    return a;
}

Args satisfying(const Rule &r, uint64_t filler) {
    Args a = filled(filler);
    for (const Match &m : r.when) a[m.arg] = (a[m.arg] & ~uint64_t(m.mask)) | m.value;
    return a;
}

// Calls f on every input of the sweep until it returns false; false then.
bool forEachInput(const std::vector<Rule> &rules, const Sweep &s,
                  const std::function<bool(const seccomp_data &)> &f) {
    seccomp_data d{};
    d.instruction_pointer = 0x00007f5e0badc0deu;
    auto at = [&](uint32_t arch, uint32_t nr, const Args &a) {
        d.arch = arch, d.nr = int(nr);
        std::copy(a.begin(), a.end(), d.args);
        return f(d);
    };
    auto bothAbis = [&](uint32_t arch, uint32_t nr, const Args &a) {
        return at(arch, nr, a) && at(arch, nr | x32Bit, a);
    };
    for (uint32_t c : s.calls) {
        for (const Args &a : s.plain)
            if (!bothAbis(nativeArch, c, a)) return false;
        for (uint32_t arch : s.foreign)
            if (!bothAbis(arch, c, Args{})) return false;
    }
    std::set<uint32_t> near;
    for (const Rule &r : rules)
        if (r.call >= 0)
            for (long c = r.call - 1; c <= r.call + 1; ++c) near.insert(uint32_t(c));
    for (const Rule &r : rules) {
        if (r.call < 0 || r.when.empty()) continue;
        for (uint64_t filler : {uint64_t(0), ~uint64_t(0)}) {
            Args base = satisfying(r, filler);
            for (uint32_t c : near)
                if (!bothAbis(nativeArch, c, base)) return false;
            if (s.wide)
                for (uint32_t c : s.calls)
                    if (!at(nativeArch, c, base)) return false;
            for (const Match &m : r.when) {
                uint64_t v = base[m.arg];
                std::vector<uint64_t> edges = {v, v | high, v & ~high, 0, ~uint64_t(0)};
                for (int bit = 0; bit < 32; ++bit)
                    if (m.mask >> bit & 1) edges.push_back(v ^ (uint64_t(1) << bit));
                for (uint64_t e : edges) {
                    Args a = base;
                    a[m.arg] = e;
                    if (!at(nativeArch, uint32_t(r.call), a)) return false;
                }
            }
        }
    }
    return true;
}

std::string describe(const seccomp_data &d) {
    char text[200];
    std::snprintf(text, sizeof text, "call %#x arch %#x args %#llx %#llx %#llx %#llx %#llx %#llx",
                  unsigned(d.nr), d.arch, (unsigned long long)d.args[0],
                  (unsigned long long)d.args[1], (unsigned long long)d.args[2],
                  (unsigned long long)d.args[3], (unsigned long long)d.args[4],
                  (unsigned long long)d.args[5]);
    return text;
}

// The first input of the sweep where code decides other than want (which may pass an input
// over by returning false), described, or empty; count grows by the decisions compared.
std::string firstDifference(const std::vector<sock_filter> &code, const std::vector<Rule> &rules,
                            const Sweep &s,
                            const std::function<bool(const seccomp_data &, uint32_t &)> &want,
                            long &count) {
    if (const char *why = loadable(code)) return why;
    std::string found;
    forEachInput(rules, s, [&](const seccomp_data &d) {
        uint32_t expected, got;
        if (!want(d, expected)) return true;
        ++count;
        if (!run(code, d, got))
            return found = describe(d) + ": the accumulator read unloaded", false;
        if (got == expected) return true;
        char text[80];
        std::snprintf(text, sizeof text, ": the filter says %#x, not %#x", got, expected);
        return found = describe(d) + text, false;
    });
    return found;
}

std::string againstRules(const std::vector<sock_filter> &code, const std::vector<Rule> &rules,
                         uint32_t otherwise, const Sweep &s, long &count) {
    return firstDifference(
        code, rules, s,
        [&](const seccomp_data &d, uint32_t &want) {
            return want = decide(rules, otherwise, d), true;
        },
        count);
}

// Arguments for a random list: each either random, or one of the list's values with random bits
// outside its mask, or all zeros or ones.
Args randomArgs(std::mt19937_64 &rng, const std::vector<Rule> &rules) {
    std::vector<const Match *> matches;
    for (const Rule &r : rules)
        for (const Match &m : r.when) matches.push_back(&m);
    Args a;
    for (uint64_t &v : a) {
        unsigned kind = rng() % 4;
        if (kind == 0 && !matches.empty()) {
            const Match &m = *matches[rng() % matches.size()];
            v = (rng() & ~uint64_t(m.mask)) | m.value;
        } else {
            v = kind == 1 ? 0 : kind == 2 ? ~uint64_t(0) : rng();
        }
    }
    return a;
}

const std::vector<uint32_t> actions = {
    allowCall(),          failCall(EPERM), failCall(ENOSYS),
    failCall(0xfff),      killProcess(),   notifyJudge(),
    SECCOMP_RET_TRAP,     SECCOMP_RET_LOG, SECCOMP_RET_KILL_THREAD,
    SECCOMP_RET_TRACE | 7};

uint32_t randomMask(std::mt19937_64 &rng) {
    switch (rng() % 5) {
    case 0:
        return 0xffffffffu;
    case 1:
        return 1u << (rng() % 32);
    case 2:
        return uint32_t(rng()) & uint32_t(rng());
    case 3:
        return 0;
    default:
        return uint32_t(rng());
    }
}

// Up to 60 rules on calls 0..500 (a few on calls this architecture lacks), some on the same
// arguments twice; a value outside its mask now and then, and with allowDead, rules that can
// never hold.
std::vector<Rule> randomRules(std::mt19937_64 &rng, bool allowDead) {
    size_t n = rng() % 61;
    std::vector<long> pool(1 + rng() % (n + 1));
    for (long &c : pool) c = long(rng() % 501);
    std::vector<Rule> rules;
    std::set<long> decided;
    while (rules.size() < n) {
        Rule r;
        r.call = rng() % 20 == 0 ? -1 - long(rng() % 3) : pool[rng() % pool.size()];
        if (!allowDead && decided.count(r.call)) r.call = long(rng() % 501);
        if (!allowDead && decided.count(r.call)) continue;
        for (size_t k = rng() % 4 == 0 ? 0 : 1 + rng() % 3; k > 0; --k) {
            uint32_t mask = randomMask(rng);
            uint32_t value = rng() % 6 == 0 ? uint32_t(rng()) : uint32_t(rng()) & mask;
            r.when.push_back({unsigned(rng() % 6), mask, value});
        }
        r.action = actions[rng() % actions.size()];
        if (r.when.empty()) decided.insert(r.call);
        rules.push_back(r);
    }
    return rules;
}

std::string policyName(bool countTasks, bool boxed) {
    return std::string(countTasks ? "counted" : "uncounted") + (boxed ? ", boxed" : ", unboxed");
}

// The policy as every strategy gets it, the program that the build compiled (which is what the
// compiler makes of the rules now): every call number on every architecture, every argument
// edge of every rule.
TEST(FilterCompiler, PolicyDecidesAsItsRules) {
    long count = 0;
    Sweep s{callsUpTo(1023), foreignArchs(), {filled(0), filled(~uint64_t(0)), filled(high)}, true};
    for (bool countTasks : {false, true})
        for (bool boxed : {false, true}) {
            SCOPED_TRACE(policyName(countTasks, boxed));
            std::vector<Rule> rules = systemCallPolicy(countTasks, boxed);
            std::vector<sock_filter> code;
            ASSERT_TRUE(compileFilter(rules, failCall(EPERM), code));
            const CompiledPolicy &built = compiledPolicies[countTasks][boxed];
            ASSERT_EQ(built.length, code.size());
            EXPECT_EQ(std::memcmp(built.code, code.data(), code.size() * sizeof code[0]), 0);
            EXPECT_EQ(againstRules(code, rules, failCall(EPERM), s, count), "");
        }
    std::printf("the policy: %ld decisions compared\n", count);
}

// The box has no IPC namespace of its own where the filter is on: the filter refuses every call of
// SysV IPC and of message queues, whatever their arguments.
TEST(FilterCompiler, PolicyRefusesSharedMemorySemaphoresAndMessageQueues) {
    const long calls[] = {SYS_shmget,    SYS_shmat,        SYS_shmctl,       SYS_shmdt,
                          SYS_semget,    SYS_semop,        SYS_semctl,       SYS_semtimedop,
                          SYS_msgget,    SYS_msgsnd,       SYS_msgrcv,       SYS_msgctl,
                          SYS_mq_open,   SYS_mq_unlink,    SYS_mq_timedsend, SYS_mq_timedreceive,
                          SYS_mq_notify, SYS_mq_getsetattr};
    for (bool countTasks : {false, true}) {
        const CompiledPolicy &built = compiledPolicies[countTasks][true];
        std::vector<sock_filter> code(built.code, built.code + built.length);
        for (long call : calls)
            for (uint64_t a : {uint64_t(0), ~uint64_t(0)}) {
                seccomp_data d{};
                d.arch = nativeArch, d.nr = int(call);
                std::fill(std::begin(d.args), std::end(d.args), a);
                uint32_t action = 0;
                ASSERT_TRUE(run(code, d, action));
                EXPECT_EQ(action, failCall(EPERM)) << call;
            }
    }
}

// Seeded lists, each compared on every call and on random arguments: faults in the binary search
// over calls, in the jumps' targets and in the refusal of rules that cannot hold show here.
TEST(FilterCompiler, RandomListsDecideAsTheirRules) {
    long count = 0, refused = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        std::vector<Rule> rules = randomRules(rng, seed % 10 == 0);
        uint32_t otherwise = actions[rng() % actions.size()];
        std::vector<sock_filter> code;
        bool compiled = compileFilter(rules, otherwise, code);
        ASSERT_EQ(compiled, wellFormed(rules));
        if (!compiled) {
            ++refused;
            continue;
        }
        Sweep s{callsUpTo(511), {AUDIT_ARCH_I386, AUDIT_ARCH_RISCV64}, {}, false};
        s.plain = {filled(0), filled(~uint64_t(0))};
        for (int k = 0; k < 4; ++k) s.plain.push_back(randomArgs(rng, rules));
        ASSERT_EQ(againstRules(code, rules, otherwise, s, count), "");
    }
    std::printf("random lists: %ld decisions compared, %ld lists refused\n", count, refused);
}

// Lists whose code is longer than a conditional jump reaches: one call with a hundred rules, and
// the calls after it; a thousand calls, each with one of fifty returns and some with a block,
// whose search is split where its shared returns lie too far.
TEST(FilterCompiler, FarJumpsReachTheirTargets) {
    std::vector<Rule> rules;
    for (uint32_t k = 0; k < 100; ++k)
        rules.push_back({7, {{0, 0xffffffffu, k}}, failCall(int(k))});
    rules.push_back({7, {}, notifyJudge()});
    for (long c = 8; c < 48; ++c) {
        rules.push_back({c, {{1, 0x00ff00ffu, uint32_t(c)}}, allowCall()});
        if (c % 2) rules.push_back({c, {}, killProcess()});
    }
    std::vector<Rule> wide;
    for (long c = 100; c < 1100; ++c) {
        if (c % 37 == 0) wide.push_back({c, {{0, 0xffffffffu, uint32_t(c)}}, allowCall()});
        wide.push_back({c, {}, failCall(int(1 + c * 7 % 50))});
    }
    for (const auto &list : {rules, wide}) {
        std::vector<sock_filter> code;
        ASSERT_TRUE(compileFilter(list, failCall(EPERM), code));
        ASSERT_GT(code.size(), 400u);
        long count = 0;
        Sweep s{callsUpTo(1200), {}, {Args{}}, true};
        EXPECT_EQ(againstRules(code, list, failCall(EPERM), s, count), "");
    }
}

// The kernel's length limit: a program of exactly BPF_MAXINSNS instructions compiles and decides
// as its rules; one more rule is refused.
TEST(FilterCompiler, LongestProgramFitsAndOneMoreRuleIsRefused) {
    // One call's rules, with a full mask or a partial one (which takes an AND more); what each
    // costs is read off the compiler, and the longest list made of the two.
    auto list = [](uint32_t plain, uint32_t masked) {
        std::vector<Rule> rules;
        for (uint32_t k = 0; k < plain + masked; ++k)
            rules.push_back({3, {{2, k < plain ? 0xffffffffu : 0x7fffffffu, k}}, failCall(int(k))});
        return rules;
    };
    std::vector<sock_filter> code;
    auto size = [&](uint32_t plain, uint32_t masked) {
        EXPECT_TRUE(compileFilter(list(plain, masked), allowCall(), code));
        return code.size();
    };
    size_t plainCost = size(2, 0) - size(1, 0), maskedCost = size(0, 2) - size(0, 1);
    size_t room = BPF_MAXINSNS - (size(1, 0) - plainCost);
    ASSERT_EQ(maskedCost, plainCost + 1);
    uint32_t masked = 0;
    while ((room - masked * maskedCost) % plainCost != 0) ++masked;
    uint32_t plain = uint32_t((room - masked * maskedCost) / plainCost);
    std::vector<Rule> longest = list(plain, masked);
    ASSERT_TRUE(compileFilter(longest, allowCall(), code));
    EXPECT_EQ(code.size(), size_t(BPF_MAXINSNS));
    // Each rule's value, with high bits and without, and a value that no rule holds.
    Sweep s{{2, 3, 4}, {}, {filled(0xffffffffu)}, false};
    for (uint32_t k = 0; k < plain + masked; ++k)
        for (uint64_t v : {uint64_t(k), k | high}) s.plain.push_back({0, 0, v, 0, 0, 0});
    long count = 0;
    EXPECT_EQ(firstDifference(
                  code, {}, s,
                  [&](const seccomp_data &d, uint32_t &want) {
                      return want = decide(longest, allowCall(), d), true;
                  },
                  count),
              "");
    EXPECT_FALSE(compileFilter(list(plain + 1, masked), allowCall(), code));
}

// A rule after one without matches for the same call could never hold: the list is refused,
// whatever rules of other calls stand between them. Calls this architecture lacks are skipped.
// A match on an argument that no call has is refused too.
TEST(FilterCompiler, RulesThatCanNeverHoldAreRefused) {
    const Match m{0, 0xffffffffu, 1};
    struct Case {
        std::vector<Rule> rules;
        bool compiles;
    } cases[] = {
        {{{5, {}, allowCall()}, {5, {m}, killProcess()}}, false},
        {{{5, {}, allowCall()}, {5, {}, killProcess()}}, false},
        {{{5, {m}, allowCall()},
          {5, {}, killProcess()},
          {6, {m}, allowCall()},
          {5, {m}, allowCall()}},
         false},
        {{{5, {m}, allowCall()}, {5, {}, killProcess()}}, true},
        {{{5, {}, allowCall()}, {6, {m}, killProcess()}, {4, {}, allowCall()}}, true},
        {{{-1, {}, allowCall()}, {-1, {m}, killProcess()}}, true},
        {{}, true},
        // A call has six arguments: a seventh would load beyond the call's data.
        {{{5, {{6, 0xffffffffu, 1}}, allowCall()}}, false},
        {{{5, {{5, 0xffffffffu, 1}}, allowCall()}}, true},
    };
    for (const Case &c : cases) {
        std::vector<sock_filter> code;
        EXPECT_EQ(compileFilter(c.rules, failCall(EPERM), code), c.compiles) << c.rules.size();
    }
}

// The interpreter refuses what the kernel would, so that a compiler's slip cannot pass as a
// decision.
TEST(FilterCompiler, InterpreterRefusesWhatTheKernelWould) {
    auto op = [](uint16_t code, uint32_t k, uint8_t jt = 0, uint8_t jf = 0) {
        return sock_filter{code, jt, jf, k};
    };
    const sock_filter ret = op(BPF_RET | BPF_K, 0), load = op(BPF_LD | BPF_W | BPF_ABS, 0);
    std::vector<std::vector<sock_filter>> bad = {
        {},
        {op(BPF_LD | BPF_W | BPF_ABS, sizeof(seccomp_data)), ret},
        {op(BPF_LD | BPF_W | BPF_ABS, 2), ret},
        {op(BPF_JMP | BPF_JA, 1), ret},
        {load, op(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1), ret},
        {op(BPF_LD | BPF_W | BPF_LEN, 0), ret},
        {load, op(BPF_JMP | BPF_JEQ | BPF_X, 0), ret},
        {load},
    };
    for (const auto &code : bad) EXPECT_NE(loadable(code), nullptr) << code.size();
    std::vector<sock_filter> unloaded = {op(BPF_JMP | BPF_JEQ | BPF_K, 0), ret};
    ASSERT_EQ(loadable(unloaded), nullptr);
    uint32_t action;
    EXPECT_FALSE(run(unloaded, seccomp_data{}, action));
}

#ifdef HAVE_LIBSECCOMP
// libseccomp's filter for rules, read back through a memfd. libseccomp orders a call's rules its
// own way and lets a rule without matches replace the others, so only calls that it states as
// this compiler does are given: one rule without matches, or rules with matches that all end in
// one action, each argument tested once per rule, values within their masks; and no action equal
// to the default, which libseccomp refuses.
bool libseccompStates(const std::vector<Rule> &rules, long call, uint32_t otherwise) {
    size_t n = 0;
    uint32_t action = 0;
    bool bare = false;
    for (const Rule &r : rules) {
        if (r.call != call) continue;
        if (n++ == 0) action = r.action;
        if (r.action != action || r.action == otherwise) return false;
        bare = bare || r.when.empty();
        unsigned args = 0;
        for (const Match &m : r.when) {
            if (args >> m.arg & 1 || (m.value & ~m.mask)) return false;
            args |= 1u << m.arg;
        }
    }
    return !bare || n == 1;
}

bool libseccompFilter(const std::vector<Rule> &rules, uint32_t otherwise,
                      std::vector<sock_filter> &code) {
    scmp_filter_ctx ctx = seccomp_init(otherwise);
    if (!ctx) return false;
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    for (const Rule &r : rules) {
        std::vector<scmp_arg_cmp> cmp;
        for (const Match &m : r.when) cmp.push_back({m.arg, SCMP_CMP_MASKED_EQ, m.mask, m.value});
        ok = ok && seccomp_rule_add_exact_array(ctx, r.action, int(r.call), unsigned(cmp.size()),
                                                cmp.data()) == 0;
    }
    int fd = memfd_create("filter", 0);
    ok = ok && fd >= 0 && seccomp_export_bpf(ctx, fd) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    sock_filter i;
    code.clear();
    while (ok && read(fd, &i, sizeof i) == ssize_t(sizeof i)) code.push_back(i);
    if (fd >= 0) close(fd);
    seccomp_release(ctx);
    return ok;
}

// Both filters on the native architecture, below the x32 bit: above it libseccomp kills all but
// call -1 (which it leaves to its rules, for tracers), where this filter kills the x32 bit and
// leaves the other numbers, which the kernel answers with ENOSYS, to otherwise.
std::string againstLibseccomp(const std::vector<Rule> &rules, uint32_t otherwise, const Sweep &s,
                              long &count) {
    std::set<long> calls, given;
    std::vector<Rule> stated;
    for (const Rule &r : rules)
        if (r.call >= 0) calls.insert(r.call);
    for (long c : calls)
        if (libseccompStates(rules, c, otherwise)) given.insert(c);
    for (const Rule &r : rules)
        if (given.count(r.call)) stated.push_back(r);
    std::vector<sock_filter> ours, theirs;
    if (!compileFilter(stated, otherwise, ours)) return "the compiler refused the list";
    if (!libseccompFilter(stated, otherwise, theirs)) return "libseccomp refused the list";
    if (const char *why = loadable(theirs)) return std::string("libseccomp's filter: ") + why;
    return firstDifference(
        ours, rules, s,
        [&](const seccomp_data &d, uint32_t &want) {
            uint32_t nr = uint32_t(d.nr);
            if (d.arch != nativeArch || (x32Killed && nr >= x32Bit)) return false;
            if (calls.count(nr) && !given.count(nr)) return false;
            return run(theirs, d, want);
        },
        count);
}

// Random lists that libseccomp states as this compiler does: per call one rule without matches,
// or up to four with matches and one action.
std::vector<Rule> libseccompShapedRules(std::mt19937_64 &rng, uint32_t otherwise) {
    std::vector<Rule> rules;
    std::vector<uint32_t> others;
    for (uint32_t a : {allowCall(), failCall(EPERM), failCall(ENOSYS), killProcess(), notifyJudge(),
                       uint32_t(SECCOMP_RET_TRAP)})
        if (a != otherwise) others.push_back(a);
    for (size_t calls = rng() % 25; calls > 0; --calls) {
        long call = long(rng() % 501);
        uint32_t action = others[rng() % others.size()];
        if (rng() % 3 == 0) {
            rules.push_back({call, {}, action});
            continue;
        }
        for (size_t k = 1 + rng() % 4; k > 0; --k) {
            Rule r{call, {}, action};
            for (unsigned arg = 0; arg < 6; ++arg)
                if (rng() % 3 == 0) {
                    uint32_t mask = randomMask(rng);
                    r.when.push_back({arg, mask, uint32_t(rng()) & mask});
                }
            if (r.when.empty()) r.when.push_back({unsigned(rng() % 6), 0xffffffffu, 0});
            rules.push_back(r);
        }
    }
    // A call drawn twice would mix the two shapes.
    std::vector<Rule> kept;
    std::set<long> bad;
    for (const Rule &r : rules)
        if (!libseccompStates(rules, r.call, otherwise)) bad.insert(r.call);
    for (const Rule &r : rules)
        if (!bad.count(r.call)) kept.push_back(r);
    return kept;
}

TEST(FilterCompiler, DecidesAsLibseccompsFilter) {
    long count = 0;
    Sweep policy{callsUpTo(1023), {}, {filled(0), filled(~uint64_t(0))}, true};
    for (bool countTasks : {false, true})
        for (bool boxed : {false, true}) {
            SCOPED_TRACE(policyName(countTasks, boxed));
            EXPECT_EQ(againstLibseccomp(systemCallPolicy(countTasks, boxed), failCall(EPERM),
                                        policy, count),
                      "");
        }
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(1000 + seed);
        uint32_t otherwise =
            std::vector<uint32_t>{failCall(EPERM), allowCall(), killProcess()}[rng() % 3];
        std::vector<Rule> rules = libseccompShapedRules(rng, otherwise);
        Sweep s{callsUpTo(511), {}, {Args{}}, false};
        for (int k = 0; k < 4; ++k) s.plain.push_back(randomArgs(rng, rules));
        ASSERT_EQ(againstLibseccomp(rules, otherwise, s, count), "");
    }
    std::printf("libseccomp: %ld decisions compared\n", count);
}
#endif

} // namespace
