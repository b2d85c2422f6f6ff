// Trees prepared once; see prepared.h.
#include "prepared.h"
#include "failure.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/nsfs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef BOX_LAYOUT
#error "BOX_LAYOUT is not set: build through CMake"
#endif

const char *const treeFolder = "/run/construct-judge";

namespace {

// FNV-1a, 64 bits: a tree's name and stamp, which only root can make and a judge compares with
// its own plan's; nothing here is an adversary's choice.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void *data, size_t n) {
        for (size_t k = 0; k < n; ++k)
            h = (h ^ static_cast<const unsigned char *>(data)[k]) * 1099511628211ull;
    }
    void add(const std::string &s) { add(s.c_str(), s.size() + 1); }
    void add(unsigned long long v) { add(&v, sizeof v); }
};

// A tree's name in treeFolder, from its stamp: "box-LAYOUT-DIGEST".
std::string nameOf(const std::string &stamp) {
    size_t at = stamp.find(" box ");
    std::string rest = stamp.substr(at + 5);
    rest.erase(rest.find_last_not_of('\n') + 1);
    for (char &c : rest)
        if (c == ' ') c = '-';
    return "box-" + rest;
}

const std::string layoutPrefix = std::string("box-") + BOX_LAYOUT + "-";

// The folder is root's alone: nobody else may put a tree there.
bool trustedFolder(int folder, std::string &why) {
    struct stat st;
    if (fstat(folder, &st) != 0) return why = std::strerror(errno), false;
    if (S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0) return true;
    char what[96];
    std::snprintf(what, sizeof what, "owner %u, mode %04o", unsigned(st.st_uid),
                  unsigned(st.st_mode & 07777));
    return why = what, false;
}

// Takes the folder's lock within a second: false where another judge holds it longer.
bool lockFolder(int folder) {
    for (int k = 0; k < 1000; ++k) {
        if (flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        timespec t = {0, 1000000};
        nanosleep(&t, nullptr);
    }
    return false;
}

// Removes what is at path: a tree's mount, then its file.
void removeAt(const std::string &path) {
    umount2(path.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
    unlink(path.c_str());
}

// The folder made, where it is missing, and a private mount of its own, so that a tree bound in
// it reaches no other mount namespace (where it would hold the tree alive, or a tree itself);
// then opened again, on that mount. -1 with why on a failure.
int privateFolder(std::string &why) {
    if (mkdir(treeFolder, 0700) != 0 && errno != EEXIST)
        return why = std::string("mkdir: ") + std::strerror(errno), -1;
    struct statx stx;
    if (statx(AT_FDCWD, treeFolder, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &stx) != 0)
        return why = std::string("statx: ") + std::strerror(errno), -1;
    bool mounted = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                   (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if (!mounted && mount(treeFolder, treeFolder, nullptr, MS_BIND, nullptr) != 0)
        return why = std::string("mount --bind: ") + std::strerror(errno), -1;
    if (mount(nullptr, treeFolder, nullptr, MS_PRIVATE, nullptr) != 0)
        return why = std::string("mount --make-private: ") + std::strerror(errno), -1;
    int folder = open(treeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) why = std::string("open: ") + std::strerror(errno);
    return folder;
}

} // namespace

std::string treeStamp(const BoxPlan &plan, size_t count) {
    Digest d;
    for (size_t k = 0; k < count; ++k) {
        const BoxEntry &e = plan.entries[k];
        d.add((unsigned long long)e.kind), d.add(e.at), d.add(e.from);
        d.add((unsigned long long)e.access), d.add((unsigned long long)e.covers), d.add(e.bytes);
        d.add(e.fileSystem), d.add(e.inode), d.add(e.changed);
    }
    if (count != plan.shared) d.add(plan.rootBytes), d.add(plan.rootInodes);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "construct-judge box %s %016" PRIx64 "\n", BOX_LAYOUT, d.h);
    return stamp;
}

bool trustedTree(int fd, std::string &why) {
    int type = ioctl(fd, NS_GET_NSTYPE);
    if (type != CLONE_NEWNS)
        return why = type < 0 ? std::string("no namespace (") + std::strerror(errno) + ")"
                              : std::string("not a mount namespace"),
               false;
    int owner = ioctl(fd, NS_GET_USERNS);
    struct stat theirs, ours;
    bool same = owner >= 0 && fstat(owner, &theirs) == 0 &&
                stat("/proc/self/ns/user", &ours) == 0 && theirs.st_dev == ours.st_dev &&
                theirs.st_ino == ours.st_ino;
    if (owner >= 0) close(owner);
    if (!same) return why = "a mount namespace made in another user namespace, not root's", false;
    return true;
}

int buildTree(const BoxPlan &plan, size_t count, const std::string &stamp, std::string &why) {
    // A box enters a tree with open_tree, move_mount and mount_setattr (Linux 5.12 on): a kernel
    // without them has its boxes built whole.
    for (long call : {long(SYS_open_tree), long(SYS_mount_setattr)})
        if (syscall(call, -1, "", 0, nullptr, 0) != 0 && errno == ENOSYS)
            return why = "this kernel has no " +
                         std::string(call == SYS_open_tree ? "open_tree" : "mount_setattr"),
                   -1;
    // The shared entries' tree holds nothing of this judging's: the root's size is the plan's
    // before anything of the strategy's was added.
    BoxPlan part;
    const BoxPlan *made = &plan;
    if (count == plan.shared && count < plan.entries.size()) {
        part.entries.assign(plan.entries.begin(), plan.entries.begin() + long(count));
        part.shared = count, part.cwd = "/";
        part.rootBytes = baseRootBytes, part.rootInodes = baseRootInodes;
        made = &part;
    }
    int report[2], go[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return why = std::string("pipe2: ") + std::strerror(errno), -1;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(report[0]), close(report[1]);
        return why = std::string("pipe2: ") + std::strerror(errno), -1;
    }
    pid_t builder = fork();
    if (builder == 0) {
        // The builder: makes the tree in a mount namespace of its own, says so, and waits while
        // the judge takes that namespace.
        close(report[0]), close(go[1]);
        if (unshare(CLONE_NEWNS) != 0) {
            reportFailure(report[1], "box", "unshare", errno, "CLONE_NEWNS");
            _exit(127);
        }
        if (!makePreparedTree(*made, count, stamp.c_str(), report[1])) _exit(127);
        char c;
        if (write(report[1], "+", 1) != 1 || read(go[0], &c, 1) < 0) _exit(127);
        _exit(0);
    }
    close(report[1]), close(go[0]);
    int tree = -1;
    char said[256];
    ssize_t n = builder < 0 ? -1 : read(report[0], said, sizeof said - 1);
    if (n == 1 && said[0] == '+') {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/ns/mnt", int(builder));
        tree = open(path, O_RDONLY | O_CLOEXEC);
        if (tree < 0) why = std::string("open ") + path + ": " + std::strerror(errno);
    } else {
        why = builder < 0 ? std::string("fork: ") + std::strerror(errno)
              : n > 0     ? std::string(said, size_t(n))
                          : std::string("the builder ended without a word");
    }
    close(report[0]), close(go[1]);
    if (builder > 0)
        while (waitpid(builder, nullptr, 0) < 0 && errno == EINTR) {}
    return tree;
}

int sharedTree(const BoxPlan &plan, const std::string &stamp, std::string &note) {
    const std::string name = nameOf(stamp), path = std::string(treeFolder) + "/" + name;
    std::string why;
    int folder = open(treeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno != ENOENT) return -1; // no /run here, or not ours to use: no word
    if (folder >= 0 && !trustedFolder(folder, why)) {
        close(folder);
        note = std::string(treeFolder) + " is not root's alone (" + why +
               "): the box is built for this judging alone";
        return -1;
    }
    if (folder >= 0) {
        int tree = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (tree >= 0 && trustedTree(tree, why)) return close(folder), tree;
        if (tree >= 0) close(tree);
    } else {
        if (mkdir(treeFolder, 0700) != 0 && errno != EEXIST) return -1;
        if ((folder = open(treeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0)
            return -1;
        if (!trustedFolder(folder, why)) return close(folder), -1;
    }
    // None for this stamp: built under the lock, unless another judge built it meanwhile.
    if (!lockFolder(folder)) return close(folder), -1;
    // Looked up on the folder's own mount: a judge that opened the folder before another made
    // that mount would see below it an empty file where that judge's tree is.
    int own = privateFolder(why);
    if (own < 0) {
        note = std::string("cannot keep the box's shared tree in ") + treeFolder + " (" + why +
               "): the box is built for this judging alone";
        return close(folder), -1;
    }
    int tree = openat(own, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (tree >= 0 && trustedTree(tree, why)) return close(own), close(folder), tree;
    if (tree >= 0) {
        close(tree);
        note = path + " was no tree of root's prepared here (" + why + "): replaced";
        removeAt(path);
    }
    tree = buildTree(plan, plan.shared, stamp, why);
    int file =
        tree < 0 ? -1 : openat(own, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0400);
    char source[64];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", tree);
    if (file >= 0) close(file);
    if (tree >= 0 && (file < 0 || mount(source, path.c_str(), nullptr, MS_BIND, nullptr) != 0)) {
        why =
            std::string(file < 0 ? "open " : "mount --bind ") + path + ": " + std::strerror(errno);
        if (file >= 0) unlink(path.c_str());
        close(tree);
        tree = -1;
    }
    if (tree < 0) {
        note = "cannot prepare the box's shared tree (" + why +
               "): the box is built for this judging alone";
    } else if (DIR *d = fdopendir(dup(own))) {
        // What this layout prepared before from files since replaced.
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, layoutPrefix.c_str(), layoutPrefix.size()) == 0 &&
                name != e->d_name)
                removeAt(std::string(treeFolder) + "/" + e->d_name);
        closedir(d);
    }
    close(own), close(folder);
    return tree;
}

bool removeTrees(std::FILE *out, std::string &why) {
    if (geteuid() != 0) return why = "only root keeps prepared boxes", false;
    int folder = open(treeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == ENOENT) {
        std::fprintf(out, "no prepared box in %s\n", treeFolder);
        return true;
    }
    if (folder < 0) return why = std::string(treeFolder) + ": " + std::strerror(errno), false;
    if (!lockFolder(folder))
        return close(folder), why = std::string("cannot lock ") + treeFolder, false;
    int removed = 0;
    if (DIR *d = fdopendir(dup(folder))) {
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            removeAt(std::string(treeFolder) + "/" + e->d_name);
            removed += std::strncmp(e->d_name, "box-", 4) == 0;
        }
        closedir(d);
    }
    umount2(treeFolder, MNT_DETACH | UMOUNT_NOFOLLOW);
    bool gone = rmdir(treeFolder) == 0;
    int error = errno;
    close(folder);
    if (!gone) return why = std::string("rmdir ") + treeFolder + ": " + std::strerror(error), false;
    std::fprintf(out, "removed %d prepared box%s and %s\n", removed, removed == 1 ? "" : "es",
                 treeFolder);
    return true;
}
