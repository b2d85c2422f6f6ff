// The strategy's box: the tree that it sees as its root. The judge plans it before the child
// starts (plan.cpp: which host paths appear, where, with which rights, and why); the child, in
// namespaces of its own, builds it and pivots into it (box.cpp); Landlock's rules are read off
// the same plan.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// What Landlock lets the strategy do with an entry.
enum class Access { read, run, readWrite };

struct BoxEntry {
    enum Kind {
        folder, // a host folder bound read-only, as it is
        file,   // a host file bound read-only
        device, // a host device bound, read-only unless it is readWrite
        copy,   // a host file copied in: as root, one that the command names and others may not
                // read (or run)
        link,   // a symbolic link with the text of from
        empty,  // a folder of the box's own, empty and read-only
        proc,   // a /proc of the box's own processes
        own,    // a folder of the box's own in place of a host folder that others may not
                // enter: the entries that follow below it are all it shows
    } kind;
    std::string at;   // the path in the box, absolute; where there is no box, the host's path
    std::string from; // the real path on the host; for link, the link's text
    Access access;
    std::string why;              // what puts it there, as --show-box says
    unsigned long long bytes = 0; // for copy: the file's size, holes included
    bool covers = false;          // for folder: entries made after it lie below it
    // For what is bound or copied from the host: the host's file as the plan found it (its
    // device and inode, and for a file its change time), by which a tree prepared with it is
    // told stale: a file replaced by rename (as upgrades replace /etc/ld.so.cache) is another
    // inode, which a bind made before does not follow.
    unsigned long long fileSystem = 0, inode = 0, changed = 0;
};

// One path that the command gives the strategy's box (resolveCommand finds them), and why.
struct Grant {
    enum Kind {
        program,      // the strategy's own program, run (or, read, the script of a #! line)
        folder,       // the strategy's folder: whole, unless it is one never held whole
        named,        // a file, or a folder whole, that the command names: an argument, a
                      // class-path entry, --allow-read
        installation, // an interpreter's installation (a venv, a pyenv version): whole, run
        interpreter,  // an interpreter outside the system's folders: the file, run
    } kind;
    std::string path; // absolute, or from the working directory, by its names
    std::string why;  // as --show-box says it
};

// The root's tmpfs before any copy: room for its own folders and the entries made on it.
const unsigned long long baseRootBytes = 1 << 20, baseRootInodes = 4096;

// Bytes as the pages that hold them.
inline unsigned long long pages(unsigned long long bytes) { return (bytes + 4095) / 4096 * 4096; }

struct BoxPlan {
    std::vector<BoxEntry> entries;    // in the order they are made: a folder before what it holds
    std::string cwd;                  // the working directory, the same in the box as outside
    unsigned long long rootBytes = 0; // room for the root's own folders and the copies
    unsigned long long rootInodes = 0;
    unsigned long long copied = 0; // bytes copied in, in pages, holes included
    uid_t uid = 0;                 // in a user namespace, the judge's user and group, mapped
    gid_t gid = 0;                 //   to themselves
    // The first entries, what every box holds: the system's folders, /etc's entries, the
    // devices and their links, /proc, /tmp. 0 where a grant changed them (the host's /tmp).
    size_t shared = 0;
    // The folders of the strategy's that the box holds (whole, or their entries that others may
    // read), each with why, for the line after a run that did not submit.
    std::vector<std::pair<std::string, std::string>> held;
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

// True when path lies in folder or is folder (both absolute, by their names).
bool under(const std::string &path, const std::string &folder);

// Plans the box: the system's folders, what runtimes read under /etc, /dev's null, zero and
// urandom, a /proc, an empty /tmp, the working directory, and what grants give, each where the
// command names it. A folder that is never held whole (a home, /tmp, the system's own, the
// judge's) gets a line in notes and gives nothing; a link among the strategy's own paths that
// leads out of what the box holds is refused. asRoot: a folder that others may not enter shows
// only its entries that others may read (and what the grants name), and a file that the grants
// name and others may not read is copied in. False, with why, when a grant cannot be given.
bool planBox(const std::vector<Grant> &grants, bool asRoot, BoxPlan &plan,
             std::vector<std::string> &notes, std::string &why);

// True when path (absolute) is in the box: in the system's folders or the plan's entries.
bool inBox(const BoxPlan &plan, const std::string &path);

// The plan as --show-box prints it: a line for each entry, with its rights and why.
std::vector<std::string> describeBox(const BoxPlan &plan);

// Plain words of a plan and back: numbers, and strings by their length, so that any bytes of a
// path survive. A batch's judgings take the plan made once (relay/process.cpp) this way.
void putWord(std::string &out, unsigned long long v);
void putWord(std::string &out, const std::string &s);
// From text at at, within the text's bounds and most bytes for a string: false where it holds no
// such word.
bool takeWord(const std::string &text, size_t &at, unsigned long long &v);
bool takeWord(const std::string &text, size_t &at, std::string &s, size_t most = 1 << 20);

// The plan as words, and back. False where the text is no plan (cut, or beyond its bounds).
void savePlan(const BoxPlan &plan, std::string &out);
bool loadPlan(const std::string &text, size_t &at, BoxPlan &plan);

// Records the host file's identity in e from st (lstat's of e.from).
void identify(BoxEntry &e, const struct stat &st);

// The identity of every entry that is bound or copied from the host and has none yet. False,
// with why, where one is gone.
bool identifyAll(BoxPlan &plan, std::string &why);

// In a process of its own mount namespace (the builder of a tree that boxes enter): the tree of
// the plan's first count entries made the root, its stamp in /proc/construct-box; see box.cpp.
bool makePreparedTree(const BoxPlan &plan, size_t count, const char *stamp, int report);

// Whether a box can add the plan's own entries to a prepared tree of its shared ones: none of
// them lies in a folder that the tree gives whole (/etc, /usr).
bool treeFits(const BoxPlan &plan);

struct Confinement;

// What the box's first process holds between entering its namespaces and making its tree: the
// clones of the host's entries that it adds to a prepared tree, and the host's root for copies.
struct BoxEntering {
    std::vector<int> trees;
    int hostRoot = -1;
};

// In the child, the box's first process, just started in namespaces of its own: the rest made
// ready for the strategy's process to start beside it: in a user namespace the judge's ids
// mapped; where there is a prepared tree, the host's entries that the box adds cloned, the tree
// entered and a mount namespace of the box's own made. False on a failure, with the reason on
// report.
bool enterBoxNamespaces(const Confinement &c, BoxEntering &entering, int report);

// Then the box's tree: built whole (on a fresh tmpfs, pivoted into, the host's root dropped), or
// what is its own added to the prepared tree; the host name, the working directory, its /proc
// opened (in proc), the judge's command line that this process still holds blanked, and death
// with the judge. False on a failure, with the reason on report.
bool finishBox(const Confinement &c, BoxEntering &entering, int report, int &proc);

// Then, in the box's first process, the strategy's process (started) running: stays as the box's
// init: it reaps what the strategy leaves, and when the strategy's process ends it writes its
// Ending on the ending slot and exits, which ends every process of the box.
[[noreturn]] void superviseBox(pid_t started, int report);
