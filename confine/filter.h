// A system-call filter as data, and its compilation into the kernel's classic BPF for the
// architecture this program is built for. Rules look only at the low 32 bits of an argument:
// every argument that a rule here tests is an int, or flags that the kernel reads as 32 bits, so
// the high bits cannot smuggle a call past a rule.
#pragma once

#include <cstdint>
#include <linux/filter.h>
#include <sys/syscall.h>
#include <vector>

// (argument arg & mask) == value, on the argument's low 32 bits.
struct Match {
    unsigned arg;
    uint32_t mask, value;
};

// What to do with a call when every match holds (or there is none). The first rule of a call
// that holds decides.
struct Rule {
    long call; // a negative number is a call this architecture lacks: skipped
    std::vector<Match> when;
    uint32_t action; // a SECCOMP_RET_* value
};

// The seccomp return values that the rules use.
uint32_t allowCall();
uint32_t failCall(int error);
uint32_t killProcess();
uint32_t notifyJudge();

// Compiles rules into code; calls without a rule that holds get otherwise, and calls of another
// architecture or ABI kill the process. False when the program would be too long for the kernel,
// or when a rule follows one without matches for the same call, which it could never pass.
bool compileFilter(const std::vector<Rule> &rules, uint32_t otherwise,
                   std::vector<sock_filter> &code);

// Calls that some architectures lack; a negative number is skipped by the filter's compiler.
#ifndef __NR_access
#define __NR_access -1
#endif
#ifndef __NR_readlink
#define __NR_readlink -1
#endif
#ifndef __NR_dup2
#define __NR_dup2 -1
#endif
#ifndef __NR_arch_prctl
#define __NR_arch_prctl -1
#endif
#ifndef __NR_pause
#define __NR_pause -1
#endif
#ifndef __NR_poll
#define __NR_poll -1
#endif
#ifndef __NR_fork
#define __NR_fork -1
#endif
#ifndef __NR_vfork
#define __NR_vfork -1
#endif
#ifndef __NR_pipe
#define __NR_pipe -1
#endif
#ifndef __NR_getpgrp
#define __NR_getpgrp -1
#endif
#ifndef __NR_epoll_wait
#define __NR_epoll_wait -1
#endif
#ifndef __NR_epoll_create
#define __NR_epoll_create -1
#endif
#ifndef __NR_eventfd
#define __NR_eventfd -1
#endif
#ifndef __NR_open
#define __NR_open -1
#endif
#ifndef __NR_stat
#define __NR_stat -1
#endif
#ifndef __NR_lstat
#define __NR_lstat -1
#endif
#ifndef __NR_getdents
#define __NR_getdents -1
#endif
#ifndef __NR_select
#define __NR_select -1
#endif
#ifndef __NR_alarm
#define __NR_alarm -1
#endif
#ifndef __NR_time
#define __NR_time -1
#endif
#ifndef __NR_signalfd
#define __NR_signalfd -1
#endif
