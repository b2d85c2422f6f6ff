// The strategy's box; see box.h. The tree is a tmpfs of its own: the system's program folders and
// the strategy's files bound read-only from the host, a /dev of three devices, a /proc that shows
// the box's processes alone. The host's root is reachable only while the tree is built (at
// /.oldroot, after the first pivot) and is detached before anything of the strategy's runs.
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

namespace {

const char *const oldRoot = "/.oldroot"; // where the host's root stays while the box is built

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

// In the child: every folder above path, made where it is missing.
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
        if (mkdir(buf, 0755) != 0 && errno != EEXIST) return fail(rep, "mkdir", buf);
        buf[k] = '/';
    }
    std::memcpy(madeLast, buf, parent);
    madeLast[parent] = 0;
    return true;
}

// Binds the host's from (or, for a copy, the box's own file) at at. A folder with entries to be
// made below it is read-only at once, so that nothing made there can reach the host; every other
// flag is set once the tree is whole.
bool bindAt(const BoxEntry &e, const std::string &source, int rep) {
    if (mount(source.c_str(), e.at.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return fail(rep, "mount --bind", e.at);
    mount_attr ro = {MOUNT_ATTR_RDONLY, 0, 0, 0};
    if (e.covers &&
        syscall(SYS_mount_setattr, AT_FDCWD, e.at.c_str(), AT_RECURSIVE, &ro, sizeof ro) != 0 &&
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
    if (exists(e.at.c_str())) return true;
    int fd = open(e.at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return fail(rep, "open", e.at);
    close(fd);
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

// Whether path is a mount of its own: another file system than its folder's.
bool isMount(const std::string &path) {
    struct stat self, parent;
    size_t slash = path.rfind('/');
    return stat(path.c_str(), &self) == 0 &&
           stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// The whole tree read-only, without set-user-ID programs or devices, in one call; then the
// devices opened again for use, /dev/null for writing. Flags are only added to what the host's
// mounts have, so none that it locked is dropped.
bool seal(const BoxPlan &plan, int rep) {
    mount_attr all = {MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV, 0, 0, 0};
    if (syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &all, sizeof all) == 0) {
        for (const BoxEntry &e : plan.entries) {
            if (e.kind != BoxEntry::device) continue;
            mount_attr open = {0, MOUNT_ATTR_NODEV, 0, 0};
            if (e.access == Access::readWrite) open.attr_clr |= MOUNT_ATTR_RDONLY;
            if (syscall(SYS_mount_setattr, AT_FDCWD, e.at.c_str(), 0, &open, sizeof open) != 0)
                return fail(rep, "mount_setattr", e.at);
        }
        return true;
    }
    if (errno != ENOSYS) return fail(rep, "mount_setattr", "/");
    for (const BoxEntry &e : plan.entries)
        if ((e.kind == BoxEntry::folder || e.kind == BoxEntry::file || e.kind == BoxEntry::device ||
             e.kind == BoxEntry::copy || (e.kind == BoxEntry::own && isMount(e.at))) &&
            !remount(e.at.c_str(), e.access == Access::readWrite, e.kind == BoxEntry::device, rep))
            return false;
    return remount("/", false, false, rep);
}

// A copy is made on the box's own root, then bound where it belongs (over the host's file, in
// a folder bound before), and its name there removed. The host's file is opened by its real path
// with no link followed (one put there since the plan would lead elsewhere), and no more than the
// plan counted is copied.
bool copyIn(const BoxEntry &e, int rep) {
    std::string source = std::string(oldRoot) + e.from;
    open_how how = {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int in = int(syscall(SYS_openat2, AT_FDCWD, source.c_str(), &how, sizeof how));
    if (in < 0) return fail(rep, "openat2", e.from);
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || (unsigned long long)st.st_size != e.bytes) {
        close(in);
        errno = EINVAL;
        return fail(rep, "copy (not the file planned)", e.from);
    }
    const char *staged = "/.copy";
    int out = open(staged, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   e.access == Access::run ? 0555 : 0444);
    if (out < 0) return close(in), fail(rep, "open", staged);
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
    if (unlink(staged) != 0) return fail(rep, "unlink", staged);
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

bool make(const BoxEntry &e, int rep) {
    if (!makeParents(e.at.c_str(), rep)) return false;
    const char *at = e.at.c_str();
    switch (e.kind) {
    case BoxEntry::link:
        if (symlink(e.from.c_str(), at) != 0) return fail(rep, "symlink", e.at);
        return true;
    case BoxEntry::copy:
        return copyIn(e, rep);
    case BoxEntry::file:
    case BoxEntry::device:
        return mountPoint(e, rep) && bindAt(e, std::string(oldRoot) + e.from, rep);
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
        if (e.kind == BoxEntry::folder) return bindAt(e, std::string(oldRoot) + e.from, rep);
        if (e.kind == BoxEntry::proc &&
            mount("proc", at, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            return fail(rep, "mount -t proc", e.at);
        return true;
    }
    return true;
}

} // namespace

bool buildBox(const BoxPlan &plan, bool userNamespace, int rep) {
    if (userNamespace) {
        char map[64];
        if (!writeFile("/proc/self/setgroups", "deny", rep)) return false;
        std::snprintf(map, sizeof map, "%u %u 1", unsigned(plan.uid), unsigned(plan.uid));
        if (!writeFile("/proc/self/uid_map", map, rep)) return false;
        std::snprintf(map, sizeof map, "%u %u 1", unsigned(plan.gid), unsigned(plan.gid));
        if (!writeFile("/proc/self/gid_map", map, rep)) return false;
    }
    // Nothing done here reaches the host's mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail(rep, "mount --make-rprivate", "/");
    char options[96];
    std::snprintf(options, sizeof options, "size=%llu,nr_inodes=%llu,mode=0755", plan.rootBytes,
                  plan.rootInodes);
    if (mount("construct-box", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        return fail(rep, "mount -t tmpfs", "/tmp");
    if (chdir("/tmp") != 0) return fail(rep, "chdir", "/tmp");
    if (mkdir(".oldroot", 0700) != 0) return fail(rep, "mkdir", oldRoot);
    if (syscall(SYS_pivot_root, ".", ".oldroot") != 0) return fail(rep, "pivot_root", "/tmp");
    if (chdir("/") != 0) return fail(rep, "chdir", "/");
    for (const BoxEntry &e : plan.entries) {
        if (!make(e, rep)) return false;
        if (e.kind != BoxEntry::file && e.kind != BoxEntry::link && e.kind != BoxEntry::copy &&
            under(madeLast, e.at))
            madeLast[0] = 0; // covered by what was mounted there
    }
    if (umount2(oldRoot, MNT_DETACH) != 0) return fail(rep, "umount", oldRoot);
    if (rmdir(oldRoot) != 0) return fail(rep, "rmdir", oldRoot);
    if (!seal(plan, rep)) return false;
    if (sethostname("construct", 9) != 0) return fail(rep, "sethostname", "construct");
    if (chdir(plan.cwd.c_str()) != 0) return fail(rep, "chdir", plan.cwd);
    return true;
}

bool enterBox(const Confinement &c, int rep, int &proc) {
    if (!buildBox(*c.plan, c.userNamespace, rep)) return false;
    if ((proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        return fail(rep, "open", "/proc");
    return dieWithJudge(c, rep);
}

void superviseBox(int (*strategy)(void *), void *arg, int rep, int proc) {
    // This process is the judge's without an exec, and the box's /proc shows its command line to
    // all: the judge's arguments and environment, where the kernel keeps them, are blanked first.
    // The strategy's process, which shares this memory until its exec, uses copies of its own.
    long fields[48]; // from the parent's pid on: the arguments' and environment's ends at 44 to 47
    if (!statFields(proc, getpid(), fields, 48)) {
        reportFailure(rep, "box", "read /proc/1/stat", errno ? errno : EIO);
        _exit(127);
    }
    for (int k : {44, 46})
        if (fields[k + 1] > fields[k])
            std::memset(reinterpret_cast<void *>(fields[k]), 0, size_t(fields[k + 1] - fields[k]));
    // The strategy's process shares this one's memory until it executes its program, which is
    // all that it does: nothing is copied, and this process waits for the exec.
    pid_t started = spawnFunction(strategy, arg);
    if (started < 0) {
        fail(rep, "clone");
        _exit(127);
    }
    // The box's first process, which signals from inside the box cannot end: it holds none of
    // the strategy's streams, reaps what the strategy leaves, and ends with the strategy, taking
    // every process of the box with it.
    for (int fd : {0, 1, 2, rep, proc}) close(fd);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); // nor can the strategy read its memory through /proc
    for (;;) {
        Ending e = {};
        pid_t p = wait4(-1, &e.status, 0, &e.use);
        if (p == started) _exit(write(endingSlot, &e, sizeof e) == ssize_t(sizeof e) ? 0 : 127);
        if (p < 0 && errno != EINTR) _exit(127);
    }
}
