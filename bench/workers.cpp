// The floor of judging many targets at once: WORKERS single-threaded processes, each judging
// every WORKERS-th target of TARGETS with COMMAND in turn (the target on standard input, its
// output read to the end), and the targets judged a second by all of them together.
//   workers WORKERS TARGETS -- COMMAND...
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

void judge(char **argv, const std::string &target) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(2);
    if (write(in[1], target.data(), target.size()) != ssize_t(target.size())) std::exit(2);
    close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) std::exit(2);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]), close(out[1]);
    char buf[4096];
    while (read(out[0], buf, sizeof buf) > 0) {}
    close(out[0]);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: workers WORKERS TARGETS -- COMMAND...\n");
        return 2;
    }
    int workers = std::atoi(argv[1]);
    std::vector<std::string> targets;
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') targets.push_back(line + "\n");
    if (workers < 1 || targets.empty()) return 2;
    auto start = std::chrono::steady_clock::now();
    for (int w = 0; w < workers; ++w)
        if (fork() == 0) {
            for (size_t k = size_t(w); k < targets.size(); k += size_t(workers))
                judge(argv + 4, targets[k]);
            _exit(0);
        }
    while (wait(nullptr) > 0) {}
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu targets in %.2f s: %.0f targets/s with %d workers\n", targets.size(), s,
                double(targets.size()) / s, workers);
}
