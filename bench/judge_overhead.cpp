// Prints, side by side, the median wall time per target of each command given, every command run
// on every target of a file the same number of times, interleaved so that a change in the
// machine's load touches all alike. The ratios are to the first command and to the second.
//   judge_overhead RUNS TARGETS -- COMMAND... [-- COMMAND...]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Runs the command once with target on standard input and its output thrown away; seconds.
double runOnce(const std::vector<char *> &argv, const std::string &target) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) std::exit(2);
    if (write(in[1], target.data(), target.size()) != ssize_t(target.size())) std::exit(2);
    close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "judge_overhead: cannot run %s\n", argv[0]);
        std::exit(2);
    }
    int status;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: judge_overhead RUNS TARGETS -- COMMAND... [-- COMMAND...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<std::string> targets;
    std::ifstream file(argv[2]);
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#') targets.push_back(line + "\n");
    std::vector<std::vector<char *>> commands;
    for (int i = 3; i < argc; ++i) {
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
    // medians[c][t]: the median over the runs of command c on target t.
    std::vector<std::vector<std::vector<double>>> times(
        commands.size(), std::vector<std::vector<double>>(targets.size()));
    for (int r = 0; r < runs; ++r)
        for (size_t t = 0; t < targets.size(); ++t)
            for (size_t c = 0; c < commands.size(); ++c)
                times[c][t].push_back(runOnce(commands[c], targets[t]));
    std::printf("%zu targets of %s, %d runs of each command on each, interleaved\n", targets.size(),
                argv[2], runs);
    std::printf("%-12s %-8s %-8s  %s\n", "median/target", "/first", "/second", "command");
    double first = 0, second = 0;
    for (size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> perTarget;
        for (auto &t : times[c]) perTarget.push_back(median(t));
        double m = median(perTarget);
        if (c == 0) first = m;
        if (c <= 1) second = m;
        std::string name;
        for (char **a = commands[c].data(); *a; ++a)
            name += std::string(a == commands[c].data() ? "" : " ") + *a;
        std::printf("%9.3f ms  %5.2fx   %5.2fx    %s\n", 1e3 * m, m / first, m / second,
                    name.c_str());
    }
    return 0;
}
