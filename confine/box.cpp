// The strategy's box; see box.h. The tree is a tmpfs of its own: the system's program folders and
// the strategy's files bound read-only from the host, a /dev of three devices, a /proc that shows
// the box's processes alone. The host's root is reachable only while the tree is built (at
// /.oldroot, after the first pivot) and is detached before anything of the strategy's runs.
#include "box.h"
#include "layers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

const char *const systemFolders[] = {"/usr",   "/bin",   "/sbin",   "/lib",
                                     "/lib32", "/lib64", "/libx32", nullptr};

namespace {

// What runtimes read under /etc: the loader's cache, the links of Debian's alternatives (java,
// awk, php), the JVM's and PHP's configuration (the JVM does not start without it, and PHP loads
// its extensions by it), and the time zone. A name ending in "*" stands for every entry of /etc
// that starts so. Nothing else there is read at start-up by the runtimes of the tests.
const char *const etcEntries[] = {"alternatives", "ld.so.cache", "java-*",
                                  "php",          "localtime",   nullptr};

const char *const oldRoot = "/.oldroot"; // where the host's root stays while the box is built

bool under(const std::string &path, const std::string &folder) {
    return folder == "/" || path == folder ||
           (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool has(const BoxPlan &plan, const std::string &at) {
    for (const BoxEntry &e : plan.entries)
        if (e.at == at || (e.kind == BoxEntry::folder && under(at, e.at))) return true;
    return false;
}

// The host's entry at path as the box shows it: a folder or file bound, or the same link.
void addHost(BoxPlan &plan, const std::string &path, Access access) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return; // this system has none
    if (S_ISLNK(st.st_mode)) {
        char text[PATH_MAX];
        ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
        if (n > 0)
            plan.entries.push_back({BoxEntry::link, path, std::string(text, size_t(n)), access});
    } else if (S_ISDIR(st.st_mode)) {
        plan.entries.push_back({BoxEntry::folder, path, path, access});
    } else if (S_ISREG(st.st_mode)) {
        plan.entries.push_back({BoxEntry::file, path, path, access});
    }
}

unsigned long long pages(unsigned long long bytes) { return (bytes + 4095) / 4096 * 4096; }

// In the child: every folder above path, made where it is missing.
bool makeParents(const char *path, int rep) {
    char buf[PATH_MAX];
    size_t n = std::strlen(path);
    if (n >= sizeof buf) return reportFailure(rep, "box", "mkdir", ENAMETOOLONG), false;
    std::memcpy(buf, path, n + 1);
    for (size_t k = 1; k < n; ++k) {
        if (buf[k] != '/') continue;
        buf[k] = 0;
        if (mkdir(buf, 0755) != 0 && errno != EEXIST) {
            int e = errno;
            char call[PATH_MAX + 8];
            std::snprintf(call, sizeof call, "mkdir %s", buf);
            return reportFailure(rep, "box", call, e), false;
        }
        buf[k] = '/';
    }
    return true;
}

bool fail(int rep, const char *what, const std::string &path) {
    int e = errno;
    char call[PATH_MAX + 16];
    std::snprintf(call, sizeof call, "%s %s", what, path.c_str());
    return reportFailure(rep, "box", call, e), false;
}

// Binds the host's from at at; its flags are set once the tree is whole.
bool bind(const BoxEntry &e, int rep) {
    std::string source = std::string(oldRoot) + e.from;
    if (mount(source.c_str(), e.at.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return fail(rep, "mount --bind", e.at);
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
        if ((e.kind == BoxEntry::folder || e.kind == BoxEntry::file ||
             e.kind == BoxEntry::device) &&
            !remount(e.at.c_str(), e.access == Access::readWrite, e.kind == BoxEntry::device, rep))
            return false;
    return remount("/", false, false, rep);
}

bool copyIn(const BoxEntry &e, int rep) {
    std::string source = std::string(oldRoot) + e.from;
    int in = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return fail(rep, "open", e.from);
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        errno = EINVAL;
        return fail(rep, "copy (not a regular file)", e.from);
    }
    int out = open(e.at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   e.access == Access::run ? 0555 : 0444);
    if (out < 0) return close(in), fail(rep, "open", e.at);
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
    return true;
}

bool writeFile(const char *path, const char *text, int rep) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : write(fd, text, std::strlen(text));
    int e = errno;
    if (fd >= 0) close(fd);
    if (n != ssize_t(std::strlen(text))) {
        char call[64];
        std::snprintf(call, sizeof call, "write %s", path);
        return reportFailure(rep, "box", call, n < 0 ? e : EIO), false;
    }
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
    case BoxEntry::device: {
        int fd = open(at, O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
        if (fd < 0) return fail(rep, "open", e.at);
        close(fd);
        return bind(e, rep);
    }
    case BoxEntry::folder:
    case BoxEntry::empty:
    case BoxEntry::proc:
        if (mkdir(at, 0755) != 0 && errno != EEXIST) return fail(rep, "mkdir", e.at);
        if (e.kind == BoxEntry::folder) return bind(e, rep);
        if (e.kind == BoxEntry::proc &&
            mount("proc", at, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            return fail(rep, "mount -t proc", e.at);
        return true;
    }
    return true;
}

} // namespace

bool inBox(const BoxPlan &plan, const std::string &path) {
    return inSystemFolders(path) || has(plan, path);
}

bool inSystemFolders(const std::string &path) {
    for (const char *const *f = systemFolders; *f; ++f)
        if (under(path, *f)) return true;
    return false;
}

std::string absolutePath(const std::string &cwd, const std::string &path) {
    std::vector<std::string> parts;
    std::string whole = path.empty() || path[0] != '/' ? cwd + "/" + path : path;
    for (size_t at = 0; at < whole.size();) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        std::string part = whole.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string &p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

bool planBox(const std::string &program, const std::vector<std::string> &files, bool copyPrivate,
             BoxPlan &plan, std::string &why) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return why = std::string("getcwd: ") + std::strerror(errno), false;
    plan = BoxPlan();
    plan.cwd = here;
    plan.uid = geteuid(), plan.gid = getegid();
    for (const char *const *f = systemFolders; *f; ++f) addHost(plan, *f, Access::run);
    for (const char *const *e = etcEntries; *e; ++e) {
        size_t n = std::strlen(*e);
        if ((*e)[n - 1] != '*') {
            addHost(plan, std::string("/etc/") + *e, Access::read);
            continue;
        }
        if (DIR *d = opendir("/etc")) {
            while (dirent *de = readdir(d))
                if (std::strncmp(de->d_name, *e, n - 1) == 0)
                    addHost(plan, std::string("/etc/") + de->d_name, Access::read);
            closedir(d);
        }
    }
    plan.entries.push_back({BoxEntry::device, "/dev/null", "/dev/null", Access::readWrite});
    plan.entries.push_back({BoxEntry::device, "/dev/zero", "/dev/zero", Access::read});
    plan.entries.push_back({BoxEntry::device, "/dev/urandom", "/dev/urandom", Access::read});
    // The links that shells and runtimes expect beside the devices.
    for (auto [name, to] : {std::pair{"/dev/fd", "/proc/self/fd"},
                            {"/dev/stdin", "/proc/self/fd/0"},
                            {"/dev/stdout", "/proc/self/fd/1"},
                            {"/dev/stderr", "/proc/self/fd/2"}})
        plan.entries.push_back({BoxEntry::link, name, to, Access::read});
    plan.entries.push_back({BoxEntry::proc, "/proc", "", Access::read});
    plan.entries.push_back({BoxEntry::empty, "/tmp", "", Access::read});
    plan.rootBytes = 1 << 20;

    // The strategy's own, folders first, so that nothing is bound over what was bound before.
    std::vector<std::pair<std::string, bool>> wanted = {{program, true}};
    for (const std::string &f : files) wanted.push_back({f, false});
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &[name, run] : wanted) {
            std::string at = absolutePath(here, name);
            char real[PATH_MAX];
            struct stat st;
            if (!realpath(name.c_str(), real) || stat(real, &st) != 0)
                return why = name + ": " + std::strerror(errno), false;
            bool folder = S_ISDIR(st.st_mode);
            if (!folder && !S_ISREG(st.st_mode))
                return why = name + ": neither a file nor a folder", false;
            if (folder != (pass == 0)) continue;
            if (at == "/" || under(at, "/proc") || under(at, "/dev"))
                return why = name + ": the box has its own " +
                             (at == "/" ? "root" : at.substr(0, 5)) +
                             "; name a file or a folder elsewhere",
                       false;
            Access access = run ? Access::run : Access::read;
            if (inSystemFolders(at)) continue; // in the box already
            auto own = std::find_if(plan.entries.begin(), plan.entries.end(), [&](auto &e) {
                return e.kind == BoxEntry::empty && e.at == at;
            });
            if (own != plan.entries.end()) { // the box's empty /tmp, given by the host's
                *own = {folder ? BoxEntry::folder : BoxEntry::file, at, real, access};
                continue;
            }
            if (has(plan, at)) { // within a folder given whole, which then runs it too
                for (BoxEntry &e : plan.entries)
                    if (run && e.kind == BoxEntry::folder && under(at, e.at)) e.access = access;
                continue;
            }
            mode_t others = run ? (S_IROTH | S_IXOTH) : S_IROTH;
            if (!folder && copyPrivate && (st.st_mode & others) != others) {
                plan.entries.push_back({BoxEntry::copy, at, real, access});
                plan.rootBytes += pages((unsigned long long)st.st_size);
            } else {
                plan.entries.push_back(
                    {folder ? BoxEntry::folder : BoxEntry::file, at, real, access});
            }
        }
    }
    if (plan.cwd != "/" && !has(plan, plan.cwd) && !inSystemFolders(plan.cwd))
        plan.entries.push_back({BoxEntry::empty, plan.cwd, "", Access::read});
    return true;
}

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
    std::snprintf(options, sizeof options, "size=%llu,nr_inodes=4096,mode=0755", plan.rootBytes);
    if (mount("construct-box", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        return fail(rep, "mount -t tmpfs", "/tmp");
    if (chdir("/tmp") != 0) return fail(rep, "chdir", "/tmp");
    if (mkdir(".oldroot", 0700) != 0) return fail(rep, "mkdir", oldRoot);
    if (syscall(SYS_pivot_root, ".", ".oldroot") != 0) return fail(rep, "pivot_root", "/tmp");
    if (chdir("/") != 0) return fail(rep, "chdir", "/");
    for (const BoxEntry &e : plan.entries)
        if (!make(e, rep)) return false;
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
        return reportFailure(rep, "box", "open /proc", errno), false;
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
    static char stack[64 << 10] __attribute__((aligned(16)));
    pid_t started = clone(strategy, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, arg);
    if (started < 0) {
        reportFailure(rep, "box", "clone", errno);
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
