// Starting a child with exactly the descriptors it is given: what runs between fork and exec in
// every program here that starts another (construct-judge, tools/evaluate).
#pragma once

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
