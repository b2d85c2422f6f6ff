// Prints, side by side, the median wall time per target of each command given, every command run
// on every target of a file the same number of times, interleaved so that a change in the
// machine's load touches all alike. The ratios are to the first, second and third commands. With
// --steps, a word {steps} of a command stands for the target's intersections, as the trace of
// TRACE-PROGRAM (a traced program, its trace on standard error) counts them.
//   judge_overhead RUNS TARGETS [--steps TRACE-PROGRAM] -- COMMAND... [-- COMMAND...]...
#include "trace_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Starts argv with target on standard input, standard output thrown away, and standard error on
// err (thrown away where -1).
pid_t start(char *const *argv, const std::string &target, int err) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) std::exit(2);
    if (write(in[1], target.data(), target.size()) != ssize_t(target.size())) std::exit(2);
    close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "judge_overhead: cannot run %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    return pid;
}

// Runs the command once with target on standard input and its output thrown away; seconds.
double runOnce(const std::vector<char *> &argv, const std::string &target) {
    auto begun = std::chrono::steady_clock::now();
    int status;
    waitpid(start(argv.data(), target, -1), &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

// The intersections that program's trace records for target.
long stepsOf(const char *program, const std::string &target) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) std::exit(2);
    char *argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid = start(argv, target, err[1]);
    close(err[1]);
    std::string trace;
    char buf[65536];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) trace.append(buf, size_t(n));
    close(err[0]);
    waitpid(pid, nullptr, 0);
    std::istringstream records(trace);
    return long(readTrace(records).steps.size());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    const char *traced = nullptr;
    int first = 3;
    if (argc > 5 && std::strcmp(argv[3], "--steps") == 0) traced = argv[4], first = 5;
    if (argc < first + 2 || std::strcmp(argv[first], "--") != 0) {
        std::fprintf(stderr, "usage: judge_overhead RUNS TARGETS [--steps TRACE-PROGRAM] -- "
                             "COMMAND... [-- COMMAND...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<std::string> targets;
    std::ifstream file(argv[2]);
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#') targets.push_back(line + "\n");
    std::vector<std::vector<char *>> commands;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    for (auto &c : commands) c.push_back(nullptr);
    if (runs < 1 || targets.empty() || commands.empty()) {
        std::fprintf(stderr, "judge_overhead: nothing to run\n");
        return 2;
    }
    // Each target's commands, {steps} replaced by its intersections.
    std::vector<std::string> steps(targets.size());
    long total = 0;
    for (size_t t = 0; traced && t < targets.size(); ++t)
        total += std::stol(steps[t] = std::to_string(stepsOf(traced, targets[t])));
    auto argvFor = [&](size_t c, size_t t) {
        std::vector<char *> argv = commands[c];
        for (char *&a : argv)
            if (a && traced && std::strcmp(a, "{steps}") == 0) a = &steps[t][0];
        return argv;
    };
    // medians[c][t]: the median over the runs of command c on target t.
    std::vector<std::vector<std::vector<double>>> times(
        commands.size(), std::vector<std::vector<double>>(targets.size()));
    for (int r = 0; r < runs; ++r)
        for (size_t t = 0; t < targets.size(); ++t)
            for (size_t c = 0; c < commands.size(); ++c)
                times[c][t].push_back(runOnce(argvFor(c, t), targets[t]));
    std::printf("%zu targets of %s, %d runs of each command on each, interleaved\n", targets.size(),
                argv[2], runs);
    if (traced)
        std::printf("{steps}: each target's intersections in the trace of %s, %.1f on average\n",
                    traced, double(total) / double(targets.size()));
    std::printf("%-12s %-8s %-8s %-8s  %s\n", "median/target", "/first", "/second", "/third",
                "command");
    double reference[3] = {0, 0, 0};
    for (size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> perTarget;
        for (auto &t : times[c]) perTarget.push_back(median(t));
        double m = median(perTarget);
        for (size_t r = c; r < 3; ++r) reference[r] = m;
        std::string name;
        for (char **a = commands[c].data(); *a; ++a)
            name += std::string(a == commands[c].data() ? "" : " ") + *a;
        std::printf("%9.3f ms  %5.2fx   %5.2fx   %5.2fx    %s\n", 1e3 * m, m / reference[0],
                    m / reference[1], m / reference[2], name.c_str());
    }
    return 0;
}
