// Runs code that ends the process (a verdict, a whole run) in a child, and returns what it printed
// and how it ended.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Forking under AddressSanitizer costs tens of milliseconds, so long sweeps take a sample there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif
constexpr int sweepStride = underSanitizer ? 29 : 1;

// Whether every runtime that the tests judge strategies in must be there: set by .ci/run
// (CONSTRUCT_REQUIRE_LANGUAGES=1), so that a runtime lost from the CI machine fails the run; a
// test elsewhere leaves a missing one out with a line.
inline bool languagesRequired() {
    const char *v = std::getenv("CONSTRUCT_REQUIRE_LANGUAGES");
    return v && std::string(v) == "1";
}

struct Outcome {
    std::string out, err;
    int status = -1; // exit status, or -1 when the child did not exit normally
};

inline std::string readAll(std::FILE *f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Runs body in a forked child whose standard input holds input. Output goes through files, so a
// chatty child never blocks on a full pipe.
inline Outcome inChild(const std::function<void()> &body, const std::string &input = "") {
    std::FILE *in = std::tmpfile(), *out = std::tmpfile(), *err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    std::rewind(in);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(in), 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    std::fclose(in);
    Outcome o;
    o.out = readAll(out);
    o.err = readAll(err);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return o;
}

// In a child: executes the program at args[0] with args, or ends with status 127.
[[noreturn]] inline void execute(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs the program at path with the given arguments and input on its standard input.
inline Outcome runProgram(const std::string &path, const std::string &input,
                          std::vector<std::string> args = {}) {
    return inChild(
        [&] {
            args.insert(args.begin(), path);
            execute(args);
        },
        input);
}

// Whether nobody (65534, with no other group) may reach each path as asked (X_OK, R_OK): a build
// folder below a private home is out of its reach, and a test as nobody there has nothing to run.
inline bool nobodyMay(const std::vector<std::pair<std::string, int>> &paths) {
    return inChild([&] {
               if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                   setresuid(65534, 65534, 65534) != 0)
                   _exit(99);
               for (const auto &p : paths)
                   if (access(p.first.c_str(), p.second) != 0) _exit(1);
               _exit(0);
           }).status == 0;
}

// Whether a live process has token among its arguments (a zombie's are gone), waiting up to a
// second for the kernel to finish ending one: how a test sees, from outside, that no process of
// a strategy's box outlived it, whatever pids the box gave them.
inline bool processWith(const std::string &token) {
    for (int round = 0; round < 100; ++round) {
        bool found = false;
        DIR *proc = opendir("/proc");
        while (dirent *e = proc ? readdir(proc) : nullptr) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
            for (std::string arg; std::getline(in, arg, '\0');) found = found || arg == token;
        }
        if (proc) closedir(proc);
        if (!found) return false;
        usleep(10000);
    }
    return true;
}

// Standard error sent to /dev/null while it lives: for the engine's diagnostics, which a test
// expects and does not read.
class Quiet {
    int saved = dup(2);

  public:
    Quiet() {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~Quiet() {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};
