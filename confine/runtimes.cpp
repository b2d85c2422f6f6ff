// The table of runtimes; see runtimes.h. Adding a language is one row.
#include "runtimes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

const uint32_t every = 0xffffffffu;

Rule allow(long call) { return {call, {}, allowCall()}; }

const std::vector<Runtime> table = {
    {"native (C, C++, Rust, ...)", "", Scripts::none, false, "", {}, false, 0, "", ""},
    {"Python 3",
     "python3*",
     Scripts::firstFile,
     true,
     "",
     {},
     false,
     0,
     "",
     "the script and its folder, for the imports beside it"},
    {"Perl", "perl perl5*", Scripts::firstFile, false, "", {}, false, 0, "", "the script"},
    {"Node.js",
     "node nodejs",
     Scripts::firstFile,
     true,
     "/etc/ssl",
     {allow(__NR_epoll_create),
      allow(__NR_epoll_create1),
      allow(__NR_epoll_ctl),
      allow(__NR_epoll_wait),
      allow(__NR_epoll_pwait),
      allow(__NR_epoll_pwait2),
      allow(__NR_eventfd),
      allow(__NR_eventfd2),
      allow(__NR_pipe2),
      allow(__NR_capget),
      {__NR_io_uring_setup, {}, failCall(ENOSYS)},
      {__NR_ioctl, {{1, every, FIONBIO}}, allowCall()}},
     false,
     0,
     "",
     "the script and its folder (require), OpenSSL's configuration under /etc/ssl; libuv's event "
     "loop (epoll_*, eventfd2, pipe2); io_uring_setup answered with ENOSYS, so that libuv falls "
     "back to threads; FIONBIO on its pipes; capget, which it asks at start"},
    {"Java",
     "java",
     Scripts::java,
     true,
     "/etc/java-*",
     {{__NR_ioctl, {{1, every, FIONREAD}}, allowCall()},
      {__NR_socketpair, {{0, every, AF_UNIX}}, allowCall()}},
     false,
     128,
     "JAVA_TOOL_OPTIONS=-XX:+UseSerialGC -XX:TieredStopAtLevel=1 -XX:-UsePerfData "
     "-XX:MaxRAM={memory}m -XX:MaxRAMPercentage=75",
     "the class path (or the jar, or the source file and its folder), the JVM's configuration "
     "under /etc/java-*; FIONREAD (System.in's available), a socketpair of its own for closing "
     "descriptors; up to 128 tasks (the JVM's own threads); one collector thread and one compiler "
     "tier, which start fastest and keep within the limits, and a heap of up to three quarters "
     "of the memory limit"},
    {"Bash and POSIX sh",
     "bash sh dash",
     Scripts::firstFile,
     false,
     "",
     {allow(__NR_getpgrp), allow(__NR_wait4), allow(__NR_pipe), allow(__NR_pipe2),
      allow(__NR_umask)},
     true,
     0,
     "",
     "the script; getpgrp, and processes for $(...) and pipelines (fork, wait4, pipes) within the "
     "task limit"},
};

bool matches(const char *pattern, const std::string &name) {
    size_t n = std::strlen(pattern);
    if (n && pattern[n - 1] == '*') return name.compare(0, n - 1, pattern, n - 1) == 0;
    return name == pattern;
}

bool isFile(const std::string &path, bool folderToo = false) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 &&
           (S_ISREG(st.st_mode) || (folderToo && S_ISDIR(st.st_mode)));
}

std::string folderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    for (const char *p = text; *p;) {
        while (*p == ' ') ++p;
        const char *start = p;
        while (*p && *p != ' ') ++p;
        if (p > start) out.emplace_back(start, p);
    }
    return out;
}

} // namespace

const std::vector<Runtime> &runtimes() { return table; }

const Runtime &runtimeFor(const std::string &path) {
    std::string name = path.substr(path.rfind('/') + 1);
    for (const Runtime &r : table)
        for (const std::string &pattern : words(r.files))
            if (matches(pattern.c_str(), name)) return r;
    return table[0];
}

std::vector<std::string> strategyFiles(const Runtime &r, const std::vector<std::string> &argv) {
    std::vector<std::string> out;
    auto add = [&](const std::string &p) {
        out.push_back(p);
        if (r.scriptFolder && isFile(p)) out.push_back(folderOf(p));
    };
    if (r.scripts == Scripts::firstFile) {
        for (size_t k = 1; k < argv.size(); ++k)
            if (argv[k][0] != '-' && isFile(argv[k])) {
                add(argv[k]);
                break;
            }
    } else if (r.scripts == Scripts::java) {
        bool named = false;
        for (size_t k = 1; k < argv.size(); ++k) {
            const std::string &a = argv[k];
            if ((a == "-cp" || a == "-classpath" || a == "--class-path") && k + 1 < argv.size()) {
                for (size_t at = 0; at <= argv[k + 1].size();) {
                    size_t end = argv[k + 1].find(':', at);
                    if (end == std::string::npos) end = argv[k + 1].size();
                    std::string entry = argv[k + 1].substr(at, end - at);
                    if (!entry.empty() && isFile(entry, true)) out.push_back(entry);
                    at = end + 1;
                }
                named = true, ++k;
            } else if (a == "-jar" && k + 1 < argv.size()) {
                if (isFile(argv[k + 1])) out.push_back(argv[k + 1]);
                named = true;
                break;
            } else if (a[0] != '-') {
                if (a.size() > 5 && a.compare(a.size() - 5, 5, ".java") == 0 && isFile(a))
                    add(a), named = true;
                break; // the main class, or the source file: the rest is the program's
            }
        }
        if (!named) out.push_back("."); // the default class path
    }
    return out;
}

std::vector<std::string> expandReads(const char *reads) {
    std::vector<std::string> out;
    for (const std::string &w : words(reads)) {
        if (w.back() != '*') {
            out.push_back(w);
            continue;
        }
        std::string folder = folderOf(w), prefix = w.substr(folder.size() + 1);
        prefix.pop_back();
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 &&
                    e->d_name[0] != '.')
                    out.push_back(folder + "/" + e->d_name);
            closedir(d);
        }
    }
    return out;
}
