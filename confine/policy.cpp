// The system-call policy, one for every language: what runtimes need is allowed to all, what no
// strategy needs is refused to all. A call that is not listed fails with EPERM (runtimes probe a
// few harmlessly); the calls that would reach the kernel's wider interfaces or another process's
// memory kill the strategy, which gets the refused verdict.
#include "policy.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

std::vector<Rule> systemCallPolicy(bool countTasks, bool boxed) {
    std::vector<Rule> rules;
    auto all = [&](std::initializer_list<long> calls, uint32_t action) {
        for (long call : calls) rules.push_back({call, {}, action});
    };
    auto when = [&](long call, std::vector<Match> m, uint32_t action) {
        rules.push_back({call, std::move(m), action});
    };
    const uint32_t every = 0xffffffffu;
    // Files (the box holds what may be opened), memory, time, events, signals to itself,
    // identity, the runtime's own limits and scheduling, and running the system's programs.
    all({__NR_read, __NR_write, __NR_readv, __NR_writev, __NR_pread64, __NR_pwrite64, __NR_preadv,
         __NR_pwritev, __NR_preadv2, __NR_pwritev2, __NR_sendfile, __NR_close, __NR_close_range,
         __NR_lseek, __NR_fadvise64, __NR_open, __NR_openat, __NR_stat, __NR_lstat, __NR_fstat,
         __NR_newfstatat, __NR_statx, __NR_statfs, __NR_fstatfs, __NR_access, __NR_faccessat,
         __NR_faccessat2, __NR_getdents, __NR_getdents64, __NR_readlink, __NR_readlinkat,
         __NR_getcwd, __NR_chdir, __NR_fchdir, __NR_umask, __NR_dup, __NR_dup2, __NR_dup3,
         __NR_pipe, __NR_pipe2, __NR_brk, __NR_munmap, __NR_mprotect, __NR_mremap, __NR_madvise,
         __NR_mincore, __NR_membarrier, __NR_rt_sigaction, __NR_rt_sigprocmask, __NR_rt_sigreturn,
         __NR_rt_sigsuspend, __NR_rt_sigpending, __NR_rt_sigtimedwait, __NR_sigaltstack,
         __NR_signalfd, __NR_signalfd4, __NR_restart_syscall, __NR_getpid, __NR_gettid,
         __NR_getppid, __NR_getpgrp, __NR_getpgid, __NR_getsid, __NR_getuid, __NR_geteuid,
         __NR_getgid, __NR_getegid, __NR_getresuid, __NR_getresgid, __NR_getgroups, __NR_capget,
         __NR_getrlimit, __NR_getrusage, __NR_times, __NR_getpriority, __NR_getrandom, __NR_sysinfo,
         __NR_uname, __NR_set_tid_address, __NR_set_robust_list, __NR_get_robust_list, __NR_rseq,
         __NR_futex, __NR_arch_prctl, __NR_sched_yield, __NR_sched_getaffinity,
         __NR_sched_setaffinity, __NR_sched_getparam, __NR_sched_getscheduler,
         __NR_sched_get_priority_max, __NR_sched_get_priority_min, __NR_getcpu, __NR_clock_gettime,
         __NR_clock_getres, __NR_gettimeofday, __NR_time, __NR_nanosleep, __NR_clock_nanosleep,
         __NR_pause, __NR_alarm, __NR_setitimer, __NR_getitimer, __NR_timer_create,
         __NR_timer_settime, __NR_timer_gettime, __NR_timer_getoverrun, __NR_timer_delete,
         __NR_timerfd_create, __NR_timerfd_settime, __NR_timerfd_gettime, __NR_poll, __NR_ppoll,
         __NR_select, __NR_pselect6, __NR_epoll_create, __NR_epoll_create1, __NR_epoll_ctl,
         __NR_epoll_wait, __NR_epoll_pwait, __NR_epoll_pwait2, __NR_eventfd, __NR_eventfd2,
         __NR_execve, __NR_execveat,
         // Landlock restricts the caller alone: the strategy's process makes its rules under the
         // filter, and a strategy may restrict itself further.
         __NR_landlock_create_ruleset, __NR_landlock_add_rule, __NR_landlock_restrict_self,
         __NR_wait4, __NR_waitid, __NR_exit, __NR_exit_group},
        allowCall());
    // Memory that the data limit counts: neither shared and anonymous nor growing down (a
    // mapping that grows down counts as stack, beyond the data limit).
    when(__NR_mmap, {{3, MAP_GROWSDOWN, MAP_GROWSDOWN}}, failCall(EPERM));
    when(__NR_mmap, {{3, MAP_SHARED | MAP_ANONYMOUS, MAP_SHARED | MAP_ANONYMOUS}}, failCall(EPERM));
    when(__NR_mmap, {}, allowCall());
    // isatty and the terminal's size, close-on-exec and non-blocking flags, the bytes waiting
    // (the JVM's System.in.available).
    for (uint32_t request : {uint32_t(TCGETS), uint32_t(TIOCGWINSZ), uint32_t(FIOCLEX),
                             uint32_t(FIONCLEX), uint32_t(FIONBIO), uint32_t(FIONREAD)})
        when(__NR_ioctl, {{1, every, request}}, allowCall());
    when(__NR_prlimit64, {{0, every, 0}}, allowCall()); // its own limits
    when(__NR_setrlimit, {}, allowCall()); // within the hard limits, which only root could raise
    // fcntl, but none of the commands that make the kernel signal a process of the caller's
    // choosing (the owner of a descriptor, its signal, leases, notifications, O_ASYNC), nor a
    // pipe's size, which a process could raise to queue 1 MiB a pipe in the kernel.
    for (uint32_t command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY, F_SETPIPE_SZ})
        when(__NR_fcntl, {{1, every, command}}, failCall(EPERM));
    when(__NR_fcntl, {{1, every, F_SETFL}, {2, O_ASYNC, O_ASYNC}}, failCall(EPERM));
    when(__NR_fcntl, {}, allowCall());
    // Threads, processes and socket pairs, each counted by the judge before it is made.
    uint32_t counted = countTasks ? notifyJudge() : allowCall();
    // A pair of connected sockets of its own (the JVM's, for closing descriptors); no other
    // socket. Every socket queues up to the kernel's socket buffer, and may be sent away over
    // another, held by no process: the judge bounds how many the run makes.
    when(__NR_socketpair, {{0, every, AF_UNIX}}, counted);
    all({__NR_sendmsg, __NR_recvmsg}, allowCall()); // on such a pair, and the judge's handover
    // Threads and processes, counted apart, but none in new namespaces or beside the strategy's
    // first process, and no thread with descriptors of its own, which would hold as many again.
    // clone3's flags lie in memory where no filter can look, so it answers ENOSYS and the C
    // library falls back to clone.
    for (uint32_t flag : {uint32_t(CLONE_NEWNS), uint32_t(CLONE_NEWUTS), uint32_t(CLONE_NEWIPC),
                          uint32_t(CLONE_NEWUSER), uint32_t(CLONE_NEWPID), uint32_t(CLONE_NEWNET),
                          uint32_t(CLONE_NEWCGROUP), uint32_t(CLONE_PARENT)})
        when(__NR_clone, {{0, flag, flag}}, killProcess());
    when(__NR_clone, {{0, CLONE_THREAD | CLONE_FILES, CLONE_THREAD}}, failCall(EPERM));
    when(__NR_clone, {}, counted);
    for (long call : {__NR_fork, __NR_vfork}) when(call, {}, counted);
    when(__NR_clone3, {}, failCall(ENOSYS));
    // Signals: in a box, to any of the box's processes by its pid (they are all the strategy's),
    // but not to the box's first process, nor to a group or every process at once; without a box,
    // only to itself.
    for (long call :
         {__NR_kill, __NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo}) {
        if (boxed) {
            for (uint32_t pid : {0u, 1u}) when(call, {{0, every, pid}}, killProcess());
            when(call, {{0, 0x80000000u, 0x80000000u}}, killProcess());
            when(call, {}, allowCall());
        } else {
            when(call, {{0, every, placeholderPid}}, allowCall());
            when(call, {}, killProcess());
        }
    }
    // io_uring answered with ENOSYS, so that libuv falls back to threads.
    when(__NR_io_uring_setup, {}, failCall(ENOSYS));
    all({__NR_ptrace,
         __NR_process_vm_readv,
         __NR_process_vm_writev,
         __NR_kcmp,
         __NR_mount,
         __NR_umount2,
         __NR_pivot_root,
         __NR_chroot,
         __NR_move_mount,
         __NR_open_tree,
         __NR_fsopen,
         __NR_fsmount,
         __NR_fsconfig,
         __NR_fspick,
         __NR_mount_setattr,
         __NR_unshare,
         __NR_setns,
         __NR_bpf,
         __NR_keyctl,
         __NR_add_key,
         __NR_request_key,
         __NR_perf_event_open,
         __NR_io_uring_enter,
         __NR_io_uring_register,
         __NR_userfaultfd,
         __NR_name_to_handle_at,
         __NR_open_by_handle_at},
        killProcess());
    return rules;
}
