// The strategy's box; see box.h. How it works, what runs where and in which order:
//
// What every box shares, the system's program folders, /etc's few files, /dev's three devices
// and their links, is made once as a tree in a mount namespace of its own, which root keeps
// (prepared.cpp); the box's first process enters it and adds what is its own. What a box holds is
// the same whichever way it is made: only where it is made differs.
//
// 1. The judge, before clone: plans the box (plan.cpp); as root, finds the tree of the plan's
//    shared entries in /run/construct-judge by its stamp, or builds it there (sharedTree: a
//    builder process, forked, makes it as in 4 in a new mount namespace, which the judge binds
//    on a file of that folder), or takes the tree of a batch's whole plan that tools/evaluate
//    handed over (--prepared-box: made once by construct-judge --prepare-box, with its plan).
//    Then clone3: new PID and UTS namespaces, a mount namespace where there is no tree to enter
//    (and a user namespace unless root, an IPC namespace under --no-seccomp).
// 2. The box's first process, pid 1, its namespaces made ready (enterBoxNamespaces): in a user
//    namespace, the judge's ids mapped; with a tree, each of the plan's own folders and files
//    cloned from the host (open_tree, in the judge's mount namespace still), read-only at once
//    where entries follow below it, then setns into the tree's namespace, whose stamp (a file in
//    its /proc folder, which no box shows) must be this plan's, and unshare: what follows is
//    this box's alone.
// 3. It starts the strategy's process, pid 2, beside it (confine.cpp: a copy of its memory that
//    shares its root and working directory), which drops its privileges and loads its filter
//    meanwhile, and makes the tree (finishBox): on a batch's tree, only its /proc; on the shared
//    tree, a tmpfs of its own on the tree's /tmp as the box's root: the links and folders of its
//    top, the plan's own entries (the clones moved into place, copies read through the host's
//    root's descriptor), its /proc, all of it sealed read-only, then the tree's /usr, /etc and
//    /dev, sealed when the tree was made, moved in whole, and chroot. The tree's own root stays
//    below, out of reach: nothing in the box holds a capability or a descriptor that leads
//    there, and the filter kills chroot. Without a tree, the box is made whole, as in 4.
// 4. Making a tree whole (makeTree): / made private, a tmpfs of the plan's size mounted on /tmp
//    and made the root with pivot_root, the host's root at /.oldroot; each entry made in order,
//    bound from /.oldroot, copied, or linked; the host's root detached; the tree sealed, devices
//    but the three and set-user-ID programs refused, /dev/null writable. A tree to prepare makes
//    its devices as nodes, gives the folders at its top that hold entries (/etc, /dev) a tmpfs
//    each where boxes move them whole, mounts no /proc and writes the stamp in its /proc folder.
// 5. Then the host name, the working directory, the box's /proc opened, the judge's command line
//    blanked in this process's memory, and death with the judge; the /proc handed to the judge,
//    and a byte on a pipe that tells the strategy's process that the box is whole (its Landlock
//    rules name the tree's entries); superviseBox stays as the box's init.
//
// Every path is made relative to the working directory, the root of the tree being made, so
// that a box's own root at /tmp of a prepared tree is made by the same code as one pivoted into.
#include "box.h"
#include "layers.h"
#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/mount.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const oldRoot = "/.oldroot"; // where the host's root stays while a tree is made

// The folder above the entry made last, which stands until a mount covers it: the next entry
// beside it needs no folder made (the entries of a folder of the box's own come one after
// another).
char madeLast[PATH_MAX] = "";

// In the child: the box's one way to say what stopped it, the call and what it was made on, with
// errno; false, for the caller to return.
bool fail(int rep, const char *call, const char *object = nullptr) {
    return reportFailure(rep, "box", call, errno, object), false;
}
bool fail(int rep, const char *call, const std::string &object) {
    return fail(rep, call, object.c_str());
}

// An entry's path from the root of the tree being made, the working directory.
const char *here(const std::string &at) { return at.c_str() + 1; }

// Where a tree's entries come from: the host's root at /.oldroot (a tree made whole), or the
// host's files reached before entering a prepared tree: a clone of each bound entry (trees, by
// the entry's index) and a descriptor of the host's root for the copies.
struct Sources {
    int hostRoot = -1;
    const int *trees = nullptr;
    bool nodes = false; // devices made as nodes of their own (a tree to prepare, made by root)
};

// In the child: every folder above path (absolute), made where it is missing.
bool makeParents(const char *path, int rep) {
    char buf[PATH_MAX];
    size_t n = std::strlen(path), known = std::strlen(madeLast);
    if (n >= sizeof buf) return errno = ENAMETOOLONG, fail(rep, "mkdir", path);
    std::memcpy(buf, path, n + 1);
    const char *slash = std::strrchr(buf, '/');
    size_t parent = slash ? size_t(slash - buf) : 0;
    bool beside = known > 0 && known <= parent && std::strncmp(buf, madeLast, known) == 0 &&
                  (buf[known] == '/');
    for (size_t k = beside ? known + 1 : 1; k < n; ++k) {
        if (buf[k] != '/') continue;
        buf[k] = 0;
        if (mkdir(buf + 1, 0755) != 0 && errno != EEXIST) return fail(rep, "mkdir", buf);
        buf[k] = '/';
    }
    std::memcpy(madeLast, buf, parent);
    madeLast[parent] = 0;
    return true;
}

mount_attr readOnly() { return {MOUNT_ATTR_RDONLY, 0, 0, 0}; }

// Binds the host's from (or, for a copy, the box's own file) at at. A folder with entries to be
// made below it is read-only at once, so that nothing made there can reach the host; every other
// flag is set once the tree is whole.
bool bindAt(const BoxEntry &e, const std::string &source, int rep) {
    if (mount(source.c_str(), here(e.at), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return fail(rep, "mount --bind", e.at);
    mount_attr ro = readOnly();
    if (e.covers &&
        syscall(SYS_mount_setattr, AT_FDCWD, here(e.at), AT_RECURSIVE, &ro, sizeof ro) != 0 &&
        errno != ENOSYS)
        return fail(rep, "mount_setattr", e.at);
    return true;
}

bool exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Where a file or device is bound: the host's own, inside a folder bound before, or an empty
// file made here.
bool mountPoint(const BoxEntry &e, int rep) {
    if (exists(here(e.at))) return true;
    int fd = open(here(e.at), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return fail(rep, "open", e.at);
    close(fd);
    return true;
}

// A clone of the host's entry, taken before entering a prepared tree, moved into place.
bool moveAt(const BoxEntry &e, int tree, int rep) {
    if (syscall(SYS_move_mount, tree, "", AT_FDCWD, here(e.at), MOVE_MOUNT_F_EMPTY_PATH) != 0)
        return fail(rep, "move_mount", e.at);
    return true;
}

// Makes the mount at path read-only (unless writable), without set-user-ID programs and, but
// for a device, without devices, one mount at a time: for kernels without mount_setattr. A
// mount made in a user namespace keeps the flags that the host's mount has locked, so those are
// asked for again.
bool remount(const char *path, bool writable, bool device, int rep) {
    struct statvfs v;
    if (statvfs(path, &v) != 0) return fail(rep, "statvfs", path);
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_NOSUID;
    if (!writable) flags |= MS_RDONLY;
    if (!device || (v.f_flag & ST_NODEV)) flags |= MS_NODEV;
    if (v.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (v.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (v.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (v.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    if (mount(nullptr, path, nullptr, flags, nullptr) != 0)
        return fail(rep, "mount -o remount,ro", path);
    return true;
}

// Whether the entry at is a mount of its own: another file system than its folder's.
bool isMount(const std::string &at) {
    struct stat self, parent;
    size_t slash = at.rfind('/');
    return stat(here(at), &self) == 0 &&
           stat(slash == 0 ? "." : at.substr(1, slash - 1).c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// The whole tree read-only, without set-user-ID programs or devices, in one call; then the
// devices among the entries [from, to) opened again for use, /dev/null for writing (where they
// are nodes, the mount nodes that holds them alone: "" where they are bound). Flags are only
// added to what the host's mounts have, so none that it locked is dropped.
bool seal(const BoxPlan &plan, size_t from, size_t to, const char *nodes, int rep) {
    mount_attr all = {MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV, 0, 0, 0};
    if (syscall(SYS_mount_setattr, AT_FDCWD, ".", AT_RECURSIVE, &all, sizeof all) == 0) {
        mount_attr devices = {0, MOUNT_ATTR_NODEV, 0, 0};
        if (*nodes && syscall(SYS_mount_setattr, AT_FDCWD, nodes, 0, &devices, sizeof devices) != 0)
            return fail(rep, "mount_setattr", std::string("/") + (nodes[0] == '.' ? "" : nodes));
        for (size_t k = from; k < to && !*nodes; ++k) {
            const BoxEntry &e = plan.entries[k];
            if (e.kind != BoxEntry::device) continue;
            mount_attr open = {0, MOUNT_ATTR_NODEV, 0, 0};
            if (e.access == Access::readWrite) open.attr_clr |= MOUNT_ATTR_RDONLY;
            if (syscall(SYS_mount_setattr, AT_FDCWD, here(e.at), 0, &open, sizeof open) != 0)
                return fail(rep, "mount_setattr", e.at);
        }
        return true;
    }
    if (errno != ENOSYS) return fail(rep, "mount_setattr", "/");
    for (size_t k = from; k < to; ++k) {
        const BoxEntry &e = plan.entries[k];
        if ((e.kind == BoxEntry::folder || e.kind == BoxEntry::file || e.kind == BoxEntry::device ||
             e.kind == BoxEntry::copy || (e.kind == BoxEntry::own && isMount(e.at))) &&
            !remount(here(e.at), e.access == Access::readWrite, e.kind == BoxEntry::device, rep))
            return false;
    }
    return remount(".", false, false, rep);
}

// A copy is made on the tree's own root, then bound where it belongs (over the host's file, in
// a folder bound before), and its name there removed. The host's file is opened by its real path
// with no link followed (one put there since the plan would lead elsewhere), and no more than the
// plan counted is copied.
bool copyIn(const BoxEntry &e, const Sources &from, int rep) {
    std::string source = from.hostRoot >= 0 ? e.from.substr(1) : oldRoot + e.from;
    open_how how = {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int in = int(syscall(SYS_openat2, from.hostRoot >= 0 ? from.hostRoot : AT_FDCWD, source.c_str(),
                         &how, sizeof how));
    if (in < 0) return fail(rep, "openat2", e.from);
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || (unsigned long long)st.st_size != e.bytes) {
        close(in);
        errno = EINVAL;
        return fail(rep, "copy (not the file planned)", e.from);
    }
    const char *staged = ".copy";
    int out = open(staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   e.access == Access::run ? 0555 : 0444);
    if (out < 0) return close(in), fail(rep, "open", "/.copy");
    for (off_t left = st.st_size; left > 0;) {
        ssize_t n = sendfile(out, in, nullptr, size_t(left));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = EIO; // the file shrank while it was copied
            close(in), close(out);
            return fail(rep, "sendfile", e.at);
        }
        left -= n;
    }
    close(in), close(out);
    if (!mountPoint(e, rep) || !bindAt(e, staged, rep)) return false;
    if (unlink(staged) != 0) return fail(rep, "unlink", "/.copy");
    return true;
}

bool writeFile(const char *path, const char *text, int rep) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : write(fd, text, std::strlen(text));
    int e = n < 0 ? errno : EIO;
    if (fd >= 0) close(fd);
    if (n != ssize_t(std::strlen(text))) return errno = e, fail(rep, "write", path);
    return true;
}

// Entry k of the plan, made from its sources; a /proc is mounted unless only its folder is
// wanted (a tree to prepare).
bool make(const BoxPlan &plan, size_t k, const Sources &from, bool mountProc, int rep) {
    const BoxEntry &e = plan.entries[k];
    if (!makeParents(e.at.c_str(), rep)) return false;
    const char *at = here(e.at);
    switch (e.kind) {
    case BoxEntry::link:
        if (symlink(e.from.c_str(), at) != 0) return fail(rep, "symlink", e.at);
        return true;
    case BoxEntry::copy:
        return copyIn(e, from, rep);
    case BoxEntry::device:
        if (from.nodes) { // the host's device, the same node: no mount to copy with every box
            struct stat st;
            if (lstat((oldRoot + e.from).c_str(), &st) != 0) return fail(rep, "lstat", e.from);
            if (!S_ISCHR(st.st_mode)) return errno = ENODEV, fail(rep, "mknod", e.from);
            if (mknod(at, S_IFCHR | (st.st_mode & 0666), st.st_rdev) != 0)
                return fail(rep, "mknod", e.at);
            return true;
        }
        [[fallthrough]];
    case BoxEntry::file:
        return mountPoint(e, rep) &&
               (from.trees ? moveAt(e, from.trees[k], rep) : bindAt(e, oldRoot + e.from, rep));
    case BoxEntry::own:
        // Over a folder that others may not enter, inside one bound before: a tmpfs of its own,
        // room for the entries that follow.
        if (exists(at)) {
            if (mount("construct-box", at, "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=4k,nr_inodes=65536,mode=0755") != 0)
                return fail(rep, "mount -t tmpfs", e.at);
            return true;
        }
        [[fallthrough]];
    case BoxEntry::folder:
    case BoxEntry::empty:
    case BoxEntry::proc:
        if (mkdir(at, 0755) != 0 && errno != EEXIST) return fail(rep, "mkdir", e.at);
        if (e.kind == BoxEntry::folder)
            return from.trees ? moveAt(e, from.trees[k], rep) : bindAt(e, oldRoot + e.from, rep);
        if (e.kind == BoxEntry::proc && mountProc &&
            mount("proc", at, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            return fail(rep, "mount -t proc", e.at);
        return true;
    }
    return true;
}

// Entries [from, to) of the plan, in order.
bool makeEntries(const BoxPlan &plan, size_t from, size_t to, const Sources &sources,
                 bool mountProc, int rep) {
    for (size_t k = from; k < to; ++k) {
        const BoxEntry &e = plan.entries[k];
        if (!make(plan, k, sources, mountProc, rep)) return false;
        if (e.kind != BoxEntry::file && e.kind != BoxEntry::link && e.kind != BoxEntry::copy &&
            under(madeLast, e.at))
            madeLast[0] = 0; // covered by what was mounted there
    }
    return true;
}

// The first folder of an entry's path, the name at the tree's top that holds it ("etc" for
// /etc/php), or "" for an entry at the top itself.
std::string topOf(const BoxEntry &e) {
    size_t slash = e.at.find('/', 1);
    return slash == std::string::npos ? "" : e.at.substr(1, slash - 1);
}

// The folders at the tree's top that hold the entries [0, count) but are none of them.
std::vector<std::string> topFolders(const BoxPlan &plan, size_t count) {
    std::vector<std::string> tops;
    for (size_t k = 0; k < count; ++k) {
        std::string top = topOf(plan.entries[k]);
        if (!top.empty() && std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    return tops;
}

const char *const stampName = "proc/construct-box"; // in a prepared tree, under its /proc

// The box's root, a tmpfs of the plan's size on /tmp, entered: the tree is made on it.
bool mountRoot(const BoxPlan &plan, unsigned long flags, int rep) {
    char options[96];
    std::snprintf(options, sizeof options, "size=%llu,nr_inodes=%llu,mode=0755", plan.rootBytes,
                  plan.rootInodes);
    if (mount("construct-box", "/tmp", "tmpfs", flags, options) != 0)
        return fail(rep, "mount -t tmpfs", "/tmp");
    if (chdir("/tmp") != 0) return fail(rep, "chdir", "/tmp");
    return true;
}

// A tmpfs of the plan's size, made the root with the host's at /.oldroot; the plan's first count
// entries; the host's root detached; the tree sealed. With a stamp, a tree to prepare, whose
// devices are nodes of its own: for a tree of the shared entries, its top folders that hold
// entries a tmpfs each, so that a box can move each whole, /dev the one that takes devices; for
// a batch's whole box, the root takes them (every mount of a tree is copied with every box that
// enters it); no /proc mounted; and the stamp written.
bool makeTree(const BoxPlan &plan, size_t count, const char *stamp, int rep) {
    // Nothing done here reaches the host's mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail(rep, "mount --make-rprivate", "/");
    bool movable = count == plan.shared;
    const char *nodes = !stamp ? "" : movable ? "dev" : "."; // the mount that holds devices
    if (!mountRoot(plan, MS_NOSUID | (std::strcmp(nodes, ".") == 0 ? 0 : MS_NODEV), rep))
        return false;
    if (mkdir(".oldroot", 0700) != 0) return fail(rep, "mkdir", oldRoot);
    if (syscall(SYS_pivot_root, ".", ".oldroot") != 0) return fail(rep, "pivot_root", "/tmp");
    if (chdir("/") != 0) return fail(rep, "chdir", "/");
    Sources host;
    host.nodes = stamp != nullptr;
    if (stamp && movable)
        for (const std::string &top : topFolders(plan, count))
            if (mkdir(top.c_str(), 0755) != 0 ||
                mount("construct-box", top.c_str(), "tmpfs",
                      MS_NOSUID | (top == nodes ? 0 : MS_NODEV), "size=64k,mode=0755") != 0)
                return fail(rep, "mount -t tmpfs", "/" + top);
    madeLast[0] = 0;
    if (!makeEntries(plan, 0, count, host, !stamp, rep)) return false;
    if (stamp) {
        int fd = open(stampName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        ssize_t n = fd < 0 ? -1 : write(fd, stamp, std::strlen(stamp));
        if (fd >= 0) close(fd);
        if (n != ssize_t(std::strlen(stamp))) return fail(rep, "write", "/proc/construct-box");
    }
    if (umount2(oldRoot, MNT_DETACH) != 0) return fail(rep, "umount", oldRoot);
    if (rmdir(oldRoot) != 0) return fail(rep, "rmdir", oldRoot);
    return seal(plan, 0, count, nodes, rep);
}

// Whether the tree entered has the stamp wanted: made by this build's layout for this plan.
bool stamped(const char *wanted, int rep) {
    char text[128] = "";
    int fd = open(stampName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
    if (fd >= 0) close(fd);
    if (n < 0) return fail(rep, "open", "the prepared tree's /proc/construct-box");
    text[n] = 0;
    if (std::strcmp(text, wanted) == 0) return true;
    auto line = [](std::string s) { return s.substr(0, s.find('\n')); };
    errno = ESTALE;
    return fail(rep, "the prepared tree",
                "is another plan's (its stamp " + line(text) + ", this plan's " + line(wanted) +
                    "): prepare it again");
}

// The box's first process, as root, in new PID and UTS namespaces but the judge's mount
// namespace: the host's entries that the box adds cloned while the host's mounts are at hand,
// then the prepared tree on treeSlot entered and a mount namespace of the box's own made.
bool enterTree(const Confinement &c, BoxEntering &own, int rep) {
    const BoxPlan &plan = *c.plan;
    size_t shared = c.treeWhole ? plan.entries.size() : plan.shared;
    own.trees.assign(plan.entries.size(), -1);
    for (size_t k = shared; k < plan.entries.size(); ++k) {
        const BoxEntry &e = plan.entries[k];
        if (e.kind == BoxEntry::copy && own.hostRoot < 0 &&
            (own.hostRoot = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0)
            return fail(rep, "open", "/");
        if (e.kind != BoxEntry::folder && e.kind != BoxEntry::file && e.kind != BoxEntry::device)
            continue;
        // The plan's real path, with no link followed at its end: one put there since the plan
        // would lead elsewhere.
        own.trees[k] =
            int(syscall(SYS_open_tree, AT_FDCWD, e.from.c_str(),
                        OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE | AT_SYMLINK_NOFOLLOW));
        if (own.trees[k] < 0) return fail(rep, "open_tree", e.from);
        mount_attr ro = readOnly();
        if (e.covers && syscall(SYS_mount_setattr, own.trees[k], "", AT_EMPTY_PATH | AT_RECURSIVE,
                                &ro, sizeof ro) != 0)
            return fail(rep, "mount_setattr", e.from);
    }
    if (setns(treeSlot, CLONE_NEWNS) != 0) return fail(rep, "setns", "the prepared tree");
    close(treeSlot);
    if (!stamped(c.treeStamp, rep)) return false;
    if (unshare(CLONE_NEWNS) != 0) return fail(rep, "unshare", "CLONE_NEWNS");
    return true;
}

// Then what is the box's own: on a tree of the whole plan its /proc alone; else a root of its
// own at the tree's /tmp, its entries, its /proc, sealed, the tree's top folders moved in, and
// chroot.
bool makeOnTree(const Confinement &c, BoxEntering &entering, int rep) {
    const BoxPlan &plan = *c.plan;
    size_t shared = c.treeWhole ? plan.entries.size() : plan.shared;
    Sources own;
    own.trees = entering.trees.data(), own.hostRoot = entering.hostRoot;
    if (c.treeWhole) {
        if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY, nullptr) !=
            0)
            return fail(rep, "mount -t proc", "/proc");
        return true;
    }
    if (!mountRoot(plan, MS_NOSUID | MS_NODEV, rep)) return false;
    // Its top: the shared links and folders as the plan has them, and a folder for each of the
    // tree's folders that hold entries.
    std::vector<std::string> moved = topFolders(plan, shared);
    for (const std::string &top : moved)
        if (mkdir(top.c_str(), 0755) != 0) return fail(rep, "mkdir", "/" + top);
    for (size_t k = 0; k < shared; ++k) {
        const BoxEntry &e = plan.entries[k];
        if (!topOf(e).empty()) continue;
        if (e.kind == BoxEntry::link && symlink(e.from.c_str(), here(e.at)) != 0)
            return fail(rep, "symlink", e.at);
        if (e.kind == BoxEntry::link) continue;
        if (e.kind == BoxEntry::file || e.kind == BoxEntry::device) {
            if (!mountPoint(e, rep)) return false;
        } else if (mkdir(here(e.at), 0755) != 0) {
            return fail(rep, "mkdir", e.at);
        }
        if (e.kind == BoxEntry::folder || e.kind == BoxEntry::file || e.kind == BoxEntry::device)
            moved.push_back(here(e.at));
        if (e.kind == BoxEntry::proc &&
            mount("proc", here(e.at), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            return fail(rep, "mount -t proc", e.at);
    }
    madeLast[0] = 0;
    // Sealed before the tree's own parts come in: they were sealed, devices open, when it was
    // made.
    if (!makeEntries(plan, shared, plan.entries.size(), own, true, rep) ||
        !seal(plan, shared, plan.entries.size(), "", rep))
        return false;
    for (const std::string &top : moved)
        if (syscall(SYS_move_mount, AT_FDCWD, ("/" + top).c_str(), AT_FDCWD, top.c_str(), 0) != 0)
            return fail(rep, "move_mount", "/" + top);
    if (chroot(".") != 0) return fail(rep, "chroot", "/tmp");
    return true;
}

} // namespace

bool enterBoxNamespaces(const Confinement &c, BoxEntering &entering, int rep) {
    if (c.treeFd >= 0) return enterTree(c, entering, rep);
    if (!c.userNamespace) return true;
    const BoxPlan &plan = *c.plan;
    char map[64];
    if (!writeFile("/proc/self/setgroups", "deny", rep)) return false;
    std::snprintf(map, sizeof map, "%u %u 1", unsigned(plan.uid), unsigned(plan.uid));
    if (!writeFile("/proc/self/uid_map", map, rep)) return false;
    std::snprintf(map, sizeof map, "%u %u 1", unsigned(plan.gid), unsigned(plan.gid));
    return writeFile("/proc/self/gid_map", map, rep);
}

bool finishBox(const Confinement &c, BoxEntering &entering, int rep, int &proc) {
    bool made = c.treeFd >= 0 ? makeOnTree(c, entering, rep)
                              : makeTree(*c.plan, c.plan->entries.size(), nullptr, rep);
    for (int fd : entering.trees)
        if (fd >= 0) close(fd);
    if (entering.hostRoot >= 0) close(entering.hostRoot);
    entering = BoxEntering();
    if (!made) return false;
    if (sethostname("construct", 9) != 0) return fail(rep, "sethostname", "construct");
    if (chdir(c.plan->cwd.c_str()) != 0) return fail(rep, "chdir", c.plan->cwd);
    if ((proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        return fail(rep, "open", "/proc");
    // This process is the judge's without an exec, and the box's /proc shows its command line to
    // all: the judge's arguments and environment, where the kernel keeps them, are blanked
    // before the strategy runs. The strategy's process has a copy of its own.
    long fields[48]; // from the parent's pid on: the arguments' and environment's ends at 44 to 47
    if (!statFields(proc, getpid(), fields, 48))
        return errno = errno ? errno : EIO, fail(rep, "read /proc/1/stat");
    for (int k : {44, 46})
        if (fields[k + 1] > fields[k])
            std::memset(reinterpret_cast<void *>(fields[k]), 0, size_t(fields[k + 1] - fields[k]));
    return dieWithJudge(c, rep);
}

bool makePreparedTree(const BoxPlan &plan, size_t count, const char *stamp, int rep) {
    return makeTree(plan, count, stamp, rep);
}

bool treeFits(const BoxPlan &plan) {
    std::vector<std::string> taken = topFolders(plan, plan.shared);
    for (size_t k = 0; k < plan.shared; ++k) {
        const BoxEntry &e = plan.entries[k];
        if (topOf(e).empty() && e.kind != BoxEntry::empty) taken.push_back(here(e.at));
    }
    for (size_t k = plan.shared; k < plan.entries.size(); ++k) {
        const BoxEntry &e = plan.entries[k];
        std::string top = topOf(e).empty() ? here(e.at) : topOf(e);
        if (std::find(taken.begin(), taken.end(), top) != taken.end()) return false;
    }
    return plan.shared > 0;
}

void superviseBox(pid_t started, int rep) {
    // The box's first process, which signals from inside the box cannot end: it holds none of
    // the strategy's streams, reaps what the strategy leaves, and ends with the strategy, taking
    // every process of the box with it.
    for (int fd : {0, 1, 2, rep}) close(fd);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); // nor can the strategy read its memory through /proc
    for (;;) {
        Ending e = {};
        pid_t p = wait4(-1, &e.status, 0, &e.use);
        if (p == started) _exit(write(endingSlot, &e, sizeof e) == ssize_t(sizeof e) ? 0 : 127);
        if (p < 0 && errno != EINTR) _exit(127);
    }
}
