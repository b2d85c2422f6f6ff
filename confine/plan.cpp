// The box's plan, made in the judge before the child starts: what the box holds of the machine's
// and of the strategy's, where, with which rights, and why; see box.h. The strategy's folder is
// held whole, but never a folder that others share (a home, /tmp, the system's, the judge's);
// as root, nothing that others may not read is handed on unless the command names it.
#include "box.h"
#include "fd.h"
#include "prepared.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Folders that hold what is not the strategy's: never held whole, though a folder below them
// (/srv/c, /opt/venv) is held as any other.
const char *const sharedFolders[] = {
    "/",      "/tmp",   "/var/tmp", "/dev/shm", "/usr", "/usr/local", "/bin", "/sbin", "/lib",
    "/lib32", "/lib64", "/libx32",  "/etc",     "/var", "/opt",       "/srv", "/home", "/mnt",
    "/media", "/run",   "/boot",    "/proc",    "/sys", "/dev",       nullptr};

// Whether name is one that an entry of etcEntries ending in "*" stands for.
bool globbed(const char *name) {
    for (const char *const *e = etcEntries; *e; ++e) {
        size_t n = std::strlen(*e);
        if ((*e)[n - 1] == '*' && std::strncmp(name, *e, n - 1) == 0) return true;
    }
    return false;
}

// /etc's identity: its device and inode, and its change time, which every name added, removed or
// renamed there changes.
std::string etcIdentity() {
    struct stat st;
    if (stat("/etc", &st) != 0) return "";
    char id[96];
    std::snprintf(id, sizeof id, "construct-judge etc %llu %llu %lld.%09ld\n",
                  (unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
                  (long long)st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return id;
}

// The names of /etc that entries of etcEntries ending in "*" stand for, in the folder's order.
// Listing /etc, which holds a hundred names and more, is the plan's costliest step: root keeps
// the names found in treeFolder, headed by /etc's identity, and takes them from there while it
// holds. What the kept file says is checked: root's, bounded, plain names that the entries stand
// for.
std::vector<std::string> etcNames() {
    const std::string kept = std::string(treeFolder) + "/etc-names", id = etcIdentity();
    std::vector<std::string> names;
    bool root = geteuid() == 0;
    std::string text;
    struct stat st;
    if (root && !id.empty() && lstat(kept.c_str(), &st) == 0 && st.st_uid == 0 &&
        (st.st_mode & 022) == 0 && readHead(kept.c_str(), 1 << 16, text) &&
        text.compare(0, id.size(), id) == 0) {
        bool plain = true;
        for (size_t at = id.size(); at < text.size() && plain;) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string name = text.substr(at, end - at);
            plain = name.find('/') == std::string::npos && name != "." && name != ".." &&
                    globbed(name.c_str());
            names.push_back(name);
            at = end + 1;
        }
        if (plain) return names;
        names.clear();
    }
    if (DIR *d = opendir("/etc")) {
        while (dirent *de = readdir(d))
            if (globbed(de->d_name) && !std::strchr(de->d_name, '\n')) names.push_back(de->d_name);
        closedir(d);
    }
    // Kept for the next judging, where root keeps its trees: written whole, then renamed.
    struct stat folder;
    if (!root || id.empty() || lstat(treeFolder, &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != 0 || (folder.st_mode & 022) != 0)
        return names;
    std::string fresh = kept + "." + std::to_string(getpid());
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return names;
    text = id;
    for (const std::string &n : names) text += n + "\n";
    if (!text.empty() && text.back() == '\n' && !names.empty()) text.pop_back();
    bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!whole || rename(fresh.c_str(), kept.c_str()) != 0) unlink(fresh.c_str());
    return names;
}

bool has(const BoxPlan &plan, const std::string &at) {
    for (const BoxEntry &e : plan.entries)
        if (e.at == at || (e.kind == BoxEntry::folder && under(at, e.at))) return true;
    return false;
}

// The host's entry at path as the box shows it: a folder or file bound, or the same link.
void addHost(BoxPlan &plan, const std::string &path, Access access, const char *why) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return; // this system has none
    if (S_ISLNK(st.st_mode)) {
        char text[PATH_MAX];
        ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
        if (n > 0)
            plan.entries.push_back(
                {BoxEntry::link, path, std::string(text, size_t(n)), access, why});
    } else if (S_ISDIR(st.st_mode)) {
        plan.entries.push_back({BoxEntry::folder, path, path, access, why});
        identify(plan.entries.back(), st);
    } else if (S_ISREG(st.st_mode)) {
        plan.entries.push_back({BoxEntry::file, path, path, access, why});
        identify(plan.entries.back(), st);
    }
}

std::string parentOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The folder that holds the running judge: it and its settings (the verdict marker among them)
// are never the strategy's.
std::string judgeFolder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? parentOf(std::string(exe, size_t(n))) : "";
}

// Whether folder is some user's home: the caller's, /root, one of /home, or as /etc/passwd says.
bool isHome(const std::string &folder) {
    const char *home = std::getenv("HOME");
    if ((home && *home == '/' && absolutePath("/", home) == folder) || folder == "/root" ||
        (parentOf(folder) == "/home"))
        return true;
    std::string passwd;
    if (!readHead("/etc/passwd", 1 << 20, passwd)) return false;
    for (size_t at = 0; at < passwd.size();) {
        size_t end = passwd.find('\n', at);
        if (end == std::string::npos) end = passwd.size();
        std::string line = passwd.substr(at, end - at);
        size_t field = 0, start = 0;
        for (int k = 0; k < 5 && start != std::string::npos; ++k)
            start = (field = line.find(':', start)) == std::string::npos ? field : field + 1;
        if (start != std::string::npos &&
            line.substr(start, line.find(':', start) - start) == folder)
            return true;
        at = end + 1;
    }
    return false;
}

// Why folder (absolute, by its names) is never held whole, or "" when it may be.
std::string neverWhole(const std::string &folder, const std::string &judge) {
    for (const char *const *f = sharedFolders; *f; ++f)
        if (folder == *f)
            return folder == "/" ? "it is the root"
                   : folder == "/tmp" || folder == "/var/tmp" || folder == "/dev/shm"
                       ? "every user shares it"
                       : "it is one of the system's folders";
    if (isHome(folder)) return "it is a home folder";
    if (!judge.empty() && under(judge, folder))
        return "it holds the judge, construct-judge, and its settings";
    if (!judge.empty() && under(folder, judge))
        return "it lies in the judge's folder, which holds construct-judge and its settings";
    return "";
}

bool othersMay(const struct stat &st, mode_t bits) { return (st.st_mode & bits) == bits; }

// What others must be allowed for the strategy to read a file, or to run it.
mode_t needed(bool run) { return run ? (S_IROTH | S_IXOTH) : S_IROTH; }

// What the strategy's box is to hold for one grant, before it is laid out.
struct Hold {
    std::string at, from; // by its names, and its real path
    bool folder;          // a folder, whole
    Access access;
    std::string why;
    bool own;  // among the strategy's own paths, whose links are checked
    bool held; // a folder named in the line after a run that did not submit
};

// The paths that the command names inside a held folder, which the box must show whatever their
// mode (as root): each with whether it is run.
using Reach = std::vector<std::pair<std::string, bool>>;

Reach below(const Reach &reach, const std::string &folder) {
    Reach out;
    for (const auto &r : reach)
        if (under(r.first, folder)) out.push_back(r);
    return out;
}

void holdFolder(BoxPlan &plan, const std::string &at, const std::string &from, Access access,
                const std::string &why, const Reach &reach, bool asRoot);

// A named file that others may not read (as root): copied in; else bound.
void holdFile(BoxPlan &plan, const std::string &at, const std::string &from, const struct stat &st,
              Access access, const std::string &why, bool asRoot) {
    if (asRoot && !othersMay(st, needed(access == Access::run))) {
        unsigned long long bytes = (unsigned long long)st.st_size;
        plan.entries.push_back({BoxEntry::copy, at, from, access,
                                why + "; others may not " +
                                    (access == Access::run ? "run" : "read") + " it: copied in",
                                bytes});
        plan.copied += pages(bytes);
        plan.rootBytes += pages(bytes);
    } else {
        plan.entries.push_back({BoxEntry::file, at, from, access, why});
    }
}

// A folder that others may not enter, as root: a folder of the box's own that shows its entries
// that others may read, one bind each, and what the command names below it.
void holdOwn(BoxPlan &plan, const std::string &at, const std::string &from, Access access,
             const std::string &why, const Reach &reach, bool asRoot) {
    plan.entries.push_back({BoxEntry::own, at, from, access,
                            why + "; others may not enter it: its entries that others may read"});
    std::vector<std::string> names;
    if (DIR *d = opendir(from.c_str())) {
        while (dirent *de = readdir(d))
            if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0)
                names.push_back(de->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    const std::string inside = "in " + at;
    for (const std::string &name : names) {
        std::string childAt = at + "/" + name, childFrom = from + "/" + name;
        struct stat st;
        if (lstat(childFrom.c_str(), &st) != 0) continue;
        ++plan.rootInodes;
        Reach named = below(reach, childAt);
        bool exact = false, run = false;
        for (const auto &r : named)
            if (r.first == childAt) exact = true, run = run || r.second;
        if (S_ISLNK(st.st_mode)) {
            char text[PATH_MAX];
            ssize_t n = readlink(childFrom.c_str(), text, sizeof text - 1);
            if (n > 0)
                plan.entries.push_back({BoxEntry::link, childAt, std::string(text, size_t(n)),
                                        access, inside + ": a link"});
        } else if (S_ISDIR(st.st_mode) && !named.empty()) {
            holdFolder(plan, childAt, childFrom, access,
                       exact ? inside + ": named by the command"
                             : inside + ": on the way to what the command names",
                       named, asRoot);
        } else if (S_ISDIR(st.st_mode) && (st.st_mode & S_IROTH)) {
            plan.entries.push_back(
                {BoxEntry::folder, childAt, childFrom, access, inside + ": others may read it"});
        } else if (S_ISREG(st.st_mode) && exact) {
            holdFile(plan, childAt, childFrom, st, run ? Access::run : access,
                     inside + ": named by the command", asRoot);
        } else if (S_ISREG(st.st_mode) && (st.st_mode & S_IROTH)) {
            plan.entries.push_back(
                {BoxEntry::file, childAt, childFrom, access, inside + ": others may read it"});
        }
    }
}

// A folder held whole: bound as it is where others may enter it (and, as root, what the command
// names below it made readable), else as a folder of the box's own.
void holdFolder(BoxPlan &plan, const std::string &at, const std::string &from, Access access,
                const std::string &why, const Reach &reach, bool asRoot) {
    struct stat st;
    if (asRoot && (stat(from.c_str(), &st) != 0 || !othersMay(st, S_IROTH | S_IXOTH)))
        return holdOwn(plan, at, from, access, why, reach, asRoot);
    plan.entries.push_back({BoxEntry::folder, at, from, access, why});
    if (!asRoot) return;
    // A named path below is reached through folders that others may enter, or is shown by the
    // first that they may not; a named file that they may not read is copied.
    std::vector<std::string> done;
    for (const auto &r : reach) {
        if (r.first == at ||
            std::any_of(done.begin(), done.end(), [&](auto &d) { return under(r.first, d); }))
            continue;
        std::string path = at;
        for (size_t next = at.size() + 1; next <= r.first.size();) {
            size_t end = r.first.find('/', next);
            if (end == std::string::npos) end = r.first.size();
            path = r.first.substr(0, end);
            std::string host = from + path.substr(at.size());
            struct stat p;
            if (stat(host.c_str(), &p) != 0) break;
            if (S_ISDIR(p.st_mode) && !othersMay(p, S_IROTH | S_IXOTH)) {
                holdOwn(plan, path, host, access,
                        path == r.first ? "named by the command"
                                        : "on the way to what the command names",
                        below(reach, path), asRoot);
                done.push_back(path);
                break;
            }
            if (path == r.first && S_ISREG(p.st_mode) && !othersMay(p, needed(r.second)))
                holdFile(plan, path, host, p, r.second ? Access::run : access,
                         "named by the command", asRoot);
            next = end + 1;
        }
    }
}

} // namespace

void putWord(std::string &out, unsigned long long v) { out += std::to_string(v) + ';'; }
void putWord(std::string &out, const std::string &s) { out += std::to_string(s.size()) + ':' + s; }

namespace {

bool number(const std::string &text, size_t &at, unsigned long long &v, char end) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos || stop == at || stop - at > 20) return false;
    v = 0;
    for (size_t k = at; k < stop; ++k) {
        if (text[k] < '0' || text[k] > '9') return false;
        unsigned long long d = (unsigned long long)(text[k] - '0');
        if (v > (~0ull - d) / 10) return false;
        v = v * 10 + d;
    }
    at = stop + 1;
    return true;
}

} // namespace

bool takeWord(const std::string &text, size_t &at, unsigned long long &v) {
    return number(text, at, v, ';');
}

bool takeWord(const std::string &text, size_t &at, std::string &s, size_t most) {
    unsigned long long n;
    if (!number(text, at, n, ':') || n > most || n > text.size() - at) return false;
    s = text.substr(at, size_t(n));
    at += size_t(n);
    return true;
}

void savePlan(const BoxPlan &plan, std::string &out) {
    putWord(out, plan.entries.size());
    for (const BoxEntry &e : plan.entries) {
        for (unsigned long long v :
             {(unsigned long long)e.kind, (unsigned long long)e.access, e.bytes,
              (unsigned long long)e.covers, e.fileSystem, e.inode, e.changed})
            putWord(out, v);
        for (const std::string *t : {&e.at, &e.from, &e.why}) putWord(out, *t);
    }
    putWord(out, plan.cwd);
    for (unsigned long long v :
         {plan.rootBytes, plan.rootInodes, plan.copied, (unsigned long long)plan.uid,
          (unsigned long long)plan.gid, (unsigned long long)plan.shared})
        putWord(out, v);
    putWord(out, plan.held.size());
    for (const auto &[folder, why] : plan.held) putWord(out, folder), putWord(out, why);
}

bool loadPlan(const std::string &text, size_t &at, BoxPlan &plan) {
    plan = BoxPlan();
    unsigned long long n, v[7];
    if (!takeWord(text, at, n) || n > text.size()) return false;
    for (unsigned long long k = 0; k < n; ++k) {
        BoxEntry e{};
        for (unsigned long long &w : v)
            if (!takeWord(text, at, w)) return false;
        if (v[0] > BoxEntry::own || v[1] > (unsigned long long)Access::readWrite || v[3] > 1)
            return false;
        e.kind = BoxEntry::Kind(v[0]), e.access = Access(v[1]), e.bytes = v[2], e.covers = v[3];
        e.fileSystem = v[4], e.inode = v[5], e.changed = v[6];
        if (!takeWord(text, at, e.at) || !takeWord(text, at, e.from) ||
            !takeWord(text, at, e.why) || e.at.empty() || e.at[0] != '/')
            return false;
        plan.entries.push_back(e);
    }
    if (!takeWord(text, at, plan.cwd)) return false;
    unsigned long long uid, gid, shared;
    for (unsigned long long *w :
         {&plan.rootBytes, &plan.rootInodes, &plan.copied, &uid, &gid, &shared})
        if (!takeWord(text, at, *w)) return false;
    if (shared > plan.entries.size()) return false;
    plan.uid = uid_t(uid), plan.gid = gid_t(gid), plan.shared = size_t(shared);
    if (!takeWord(text, at, n) || n > text.size()) return false;
    for (unsigned long long k = 0; k < n; ++k) {
        std::string folder, why;
        if (!takeWord(text, at, folder) || !takeWord(text, at, why)) return false;
        plan.held.push_back({folder, why});
    }
    return true;
}

void identify(BoxEntry &e, const struct stat &st) {
    e.fileSystem = (unsigned long long)st.st_dev, e.inode = (unsigned long long)st.st_ino;
    e.changed = S_ISDIR(st.st_mode) ? 0
                                    : (unsigned long long)st.st_ctim.tv_sec * 1000000000ull +
                                          (unsigned long long)st.st_ctim.tv_nsec;
}

bool identifyAll(BoxPlan &plan, std::string &why) {
    for (BoxEntry &e : plan.entries) {
        if (e.inode != 0 || !(e.kind == BoxEntry::folder || e.kind == BoxEntry::file ||
                              e.kind == BoxEntry::device || e.kind == BoxEntry::copy))
            continue;
        struct stat st;
        if (lstat(e.from.c_str(), &st) != 0)
            return why = e.from + ": " + std::strerror(errno), false;
        identify(e, st);
    }
    return true;
}

bool under(const std::string &path, const std::string &folder) {
    return folder == "/" || path == folder ||
           (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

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

bool planBox(const std::vector<Grant> &grants, bool asRoot, BoxPlan &plan,
             std::vector<std::string> &notes, std::string &why) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return why = std::string("getcwd: ") + std::strerror(errno), false;
    plan = BoxPlan();
    plan.cwd = here;
    plan.uid = geteuid(), plan.gid = getegid();
    for (const char *const *f = systemFolders; *f; ++f)
        addHost(plan, *f, Access::run, "the system's programs");
    std::vector<std::string> globbed = etcNames();
    for (const char *const *e = etcEntries; *e; ++e) {
        const char *why = "what runtimes read at start-up";
        size_t n = std::strlen(*e);
        if ((*e)[n - 1] != '*') {
            addHost(plan, std::string("/etc/") + *e, Access::read, why);
            continue;
        }
        for (const std::string &name : globbed)
            if (name.compare(0, n - 1, *e, n - 1) == 0)
                addHost(plan, "/etc/" + name, Access::read, why);
    }
    for (auto [device, access] : {std::pair{"/dev/null", Access::readWrite},
                                  {"/dev/zero", Access::read},
                                  {"/dev/urandom", Access::read}}) {
        plan.entries.push_back({BoxEntry::device, device, device, access, "a device"});
        struct stat st;
        if (lstat(device, &st) == 0) identify(plan.entries.back(), st);
    }
    // The links that shells and runtimes expect beside the devices.
    for (auto [name, to] : {std::pair{"/dev/fd", "/proc/self/fd"},
                            {"/dev/stdin", "/proc/self/fd/0"},
                            {"/dev/stdout", "/proc/self/fd/1"},
                            {"/dev/stderr", "/proc/self/fd/2"}})
        plan.entries.push_back({BoxEntry::link, name, to, Access::read, "a link to a stream"});
    plan.entries.push_back({BoxEntry::proc, "/proc", "", Access::read, "the box's own processes"});
    plan.entries.push_back({BoxEntry::empty, "/tmp", "", Access::read, "empty"});
    plan.shared = plan.entries.size();
    plan.rootBytes = baseRootBytes;
    plan.rootInodes = baseRootInodes;

    // Each grant as a path, by its names and its real path.
    const std::string judge = judgeFolder();
    std::vector<Hold> holds;
    for (const Grant &g : grants) {
        std::string at = absolutePath(here, g.path);
        bool whole = g.kind == Grant::folder || g.kind == Grant::installation;
        if (whole) {
            std::string reason = neverWhole(at, judge);
            if (!reason.empty()) {
                notes.push_back(at + ", " + g.why + ", is not held whole (" + reason +
                                "): the box holds only the files that the command names; give "
                                "the strategy a folder of its own");
                continue;
            }
        }
        char real[PATH_MAX];
        struct stat st;
        if (!realpath(at.c_str(), real) || stat(real, &st) != 0) {
            // What a venv says it stands on may be gone: the interpreter then says so itself.
            if (g.kind == Grant::installation) {
                notes.push_back(at + ", " + g.why + ", is not there: " + std::strerror(errno));
                continue;
            }
            return why = g.path + ": " + std::strerror(errno), false;
        }
        bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode))
            return why = g.path + ": neither a file nor a folder", false;
        if (at == "/" || under(at, "/proc") || under(at, "/dev"))
            return why = g.path + ": the box has its own " +
                         (at == "/" ? "root" : at.substr(0, 5)) +
                         "; name a file or a folder elsewhere",
                   false;
        if (inSystemFolders(at)) continue; // in the box already
        bool run = g.kind == Grant::program || g.kind == Grant::installation ||
                   g.kind == Grant::interpreter;
        bool own = g.kind == Grant::program || g.kind == Grant::folder || g.kind == Grant::named;
        holds.push_back({at, real, folder, run ? Access::run : Access::read, g.why, own,
                         folder && g.kind != Grant::program});
    }
    // A link among the strategy's own paths leads into what the box holds by its names (or the
    // system's folders), where it resolves in the box as it does here; else it would hand on a
    // file that is not the strategy's (another contestant's, or root's own).
    for (const Hold &h : holds) {
        if (!h.own || h.from == h.at || inSystemFolders(h.from)) continue;
        bool inside = std::any_of(holds.begin(), holds.end(), [&](const Hold &o) {
            return &o != &h && (o.folder ? under(h.from, o.at) : h.from == o.at);
        });
        if (!inside)
            return why = h.at + " is a link to " + h.from +
                         ", which lies outside the strategy's box: name " + h.from +
                         " itself, or --allow-read it where the strategy may read it",
                   false;
    }
    // What lies in a folder held whole is shown by it; the rest is laid out, folders first and
    // in the order of their paths, so that nothing is bound over what was bound before.
    std::stable_sort(holds.begin(), holds.end(), [](const Hold &a, const Hold &b) {
        return a.folder != b.folder ? a.folder : a.at < b.at;
    });
    std::vector<Hold *> tops;
    Reach reach;
    auto topOver = [&](const std::string &path) -> Hold * {
        for (Hold *t : tops)
            if (t->folder && under(path, t->at)) return t;
        return nullptr;
    };
    for (Hold &h : holds) {
        if (!topOver(h.at)) {
            tops.push_back(&h);
            continue;
        }
        // Shown by a folder held whole, where a link of it resolves too: what it leads to must
        // be readable there, and runs where it is run.
        if (Hold *outer = topOver(h.from)) {
            bool run = h.access == Access::run;
            if (run) outer->access = Access::run;
            auto same = std::find_if(reach.begin(), reach.end(),
                                     [&](const auto &r) { return r.first == h.from; });
            if (same == reach.end())
                reach.push_back({h.from, run});
            else
                same->second = same->second || run;
        }
    }
    for (Hold *t : tops) {
        if (t->held) plan.held.push_back({t->at, t->why});
        if (t->at == "/tmp") { // the box's /tmp, given by the host's
            plan.entries.erase(std::remove_if(plan.entries.begin(), plan.entries.end(),
                                              [](auto &e) { return e.at == "/tmp"; }),
                               plan.entries.end());
            plan.shared = 0;
        }
        if (t->folder) {
            holdFolder(plan, t->at, t->from, t->access, t->why, below(reach, t->at), asRoot);
        } else {
            struct stat st;
            if (stat(t->from.c_str(), &st) != 0)
                return why = t->at + ": " + std::strerror(errno), false;
            holdFile(plan, t->at, t->from, st, t->access, t->why, asRoot);
        }
    }
    if (plan.cwd != "/" && !has(plan, plan.cwd) && !inSystemFolders(plan.cwd))
        plan.entries.push_back({BoxEntry::empty, plan.cwd, "", Access::read,
                                "the working directory, empty: none of it is the strategy's"});
    for (size_t k = 0; k < plan.entries.size(); ++k)
        for (size_t j = k + 1; j < plan.entries.size() && !plan.entries[k].covers; ++j)
            plan.entries[k].covers = plan.entries[k].kind == BoxEntry::folder &&
                                     under(plan.entries[j].at, plan.entries[k].at);
    return true;
}

std::vector<std::string> describeBox(const BoxPlan &plan) {
    static const char *const kinds[] = {"folder", "file",  "device", "copy",
                                        "link",   "empty", "proc",   "own folder"};
    std::vector<std::string> lines;
    for (const BoxEntry &e : plan.entries) {
        std::string line = e.at;
        if (e.kind == BoxEntry::link)
            line += " -> " + e.from;
        else if (!e.from.empty() && e.from != e.at)
            line += " (from " + e.from + ")";
        line += "  " + std::string(kinds[e.kind]) + ", " +
                (e.access == Access::run         ? "read, run"
                 : e.access == Access::readWrite ? "read, write"
                                                 : "read");
        if (e.kind == BoxEntry::copy) line += ", " + std::to_string(e.bytes) + " bytes";
        lines.push_back(line + ": " + e.why);
    }
    return lines;
}
