// The strategy's box: the tree that it sees as its root. The judge plans it before the child
// starts (which host paths appear, where, and with which rights); the child, in namespaces of its
// own, builds it and pivots into it; Landlock's rules are read off the same plan.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// What Landlock lets the strategy do with an entry.
enum class Access { read, run, readWrite };

struct BoxEntry {
    enum Kind {
        folder, // a host folder bound read-only, with all in it
        file,   // a host file bound read-only
        device, // a host device bound, read-only unless it is readWrite
        copy,   // a host file copied in: as root, one that others may not read (or run)
        link,   // a symbolic link with the text of from
        empty,  // a folder of the box's own, empty and read-only
        proc,   // a /proc of the box's own processes
    } kind;
    std::string at;   // the path in the box, absolute; where there is no box, the host's path
    std::string from; // the real path on the host; for link, the link's text
    Access access;
};

struct BoxPlan {
    std::vector<BoxEntry> entries;    // in the order they are made: a folder before what it holds
    std::string cwd;                  // the working directory, the same in the box as outside
    unsigned long long rootBytes = 0; // room for the root's own folders and the copies
    uid_t uid = 0;                    // in a user namespace, the judge's user and group, mapped
    gid_t gid = 0;                    //   to themselves
};

// The system's program folders, read-only in every box, and the one place from which the
// interpreter of a #! line is started. Where the host makes one a link (/bin to usr/bin), the box
// has the same link.
extern const char *const systemFolders[];

// True when path (absolute, without . or ..) lies in one of the system's program folders.
bool inSystemFolders(const std::string &path);

// The absolute form of path, taken from cwd, with . and .. resolved by their names alone, as they
// resolve in the box, whose own folders hold no links.
std::string absolutePath(const std::string &cwd, const std::string &path);

// Plans the box: the system's folders, what runtimes read under /etc, /dev's null, zero and
// urandom, a /proc, an empty /tmp, the working directory, and the strategy's files, each where
// the command names it: program (an absolute path) is run, each of files read, a folder whole.
// copyPrivate copies in a file that others may not read (program: run). False, with why, when a
// file cannot be given.
bool planBox(const std::string &program, const std::vector<std::string> &files, bool copyPrivate,
             BoxPlan &plan, std::string &why);

// True when path (absolute) is in the box: in the system's folders or the plan's entries.
bool inBox(const BoxPlan &plan, const std::string &path);

// In the child, just started in namespaces of its own (userNamespace: a user namespace among
// them): maps the judge's ids, builds the plan's tree on a fresh tmpfs, makes it the root, drops
// the host's and enters the working directory. On a failure writes "box: call: error" to report
// and returns false.
bool buildBox(const BoxPlan &plan, bool userNamespace, int report);

struct Confinement;

// In the child, the box's first process: builds the box, opens its /proc (in proc) and asks to
// die with the judge. False on a failure, with the reason on report.
bool enterBox(const Confinement &c, int report, int &proc);

// Then, in the box's first process: starts the strategy's process, which runs strategy(arg), and
// stays as the box's init: it reaps what the strategy leaves, and when the strategy's process
// ends it writes its Ending on the ending slot and exits, which ends every process of the box.
[[noreturn]] void superviseBox(int (*strategy)(void *), void *arg, int report, int proc);
