// Starting a child: what runs in it before exec, with exactly the descriptors it is given, in every
// program here that starts another, and the start of one that shares the caller's memory until
// exec (spawnFunction: clone with CLONE_VM and CLONE_VFORK), for tools/evaluate,
// bench-kernel-memory and the box's first process. construct-judge's own child needs namespaces
// at its start: process.cpp clones it with clone3 (or forks it), then places its descriptors here.
#pragma once

#include <sys/types.h>

// One descriptor of the child's: the parent's descriptor fd becomes the child's descriptor at the
// slot's position; inherit keeps it open across exec, else it is closed there.
struct Slot {
    int fd;
    bool inherit;
};

// In a child between fork and exec: descriptor k becomes a copy of slots[k].fd for k < count,
// and every other descriptor is closed. Each is first moved clear of 0 to count - 1, so that a
// descriptor already at its place is copied too (a dup2 onto itself would keep close-on-exec).
// Async-signal-safe; false, with errno set, when a call fails.
bool placeDescriptors(const Slot *slots, int count);

// In a child: the default action for SIGPIPE and no blocked signal, since both survive exec.
void defaultSignals();

// Starts a child that runs body(arg) alongside this process, on a copy of its memory, sharing
// its root and working directory (CLONE_FS: where this process changes them, the child's change
// too), with its signals as spawnFunction's child has them. Body must end with exec or _exit. The
// pid, or -1 with errno.
pid_t startAlongside(int (*body)(void *), void *arg);

// Starts a child that runs body(arg) on a stack of its own in this process's memory, which it
// shares until it executes a program or exits; the calling thread waits until then. The child
// starts with every signal that this process handles at its default and no signal blocked, so
// that no handler of this process's runs in it. Async-signal-safe calls only, in body. The pid,
// or -1 with errno.
pid_t spawnFunction(int (*body)(void *), void *arg);

// Starts argv[0] (a path) with envp (or this process's environment, where null), its descriptors
// placed as placeDescriptors places them, in a process group of its own, its signals at their
// defaults. The child shares this process's memory until it executes the program, and the
// calling thread waits until then: nothing is copied, which in a process of many threads also
// spares the others the flushes that copying their memory costs. The pid, or -1 with errno (of
// the exec, where the program could not be started).
pid_t spawnProgram(const Slot *slots, int count, char *const *argv, char *const *envp = nullptr);
