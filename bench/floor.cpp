// The floor of judging a strategy in a process of its own: the target read from standard input,
// the program given started with a pipe each way (fork and exec), one line written to it, one
// line read back and printed, and the program waited for; nothing judged.
//   bench-floor PROGRAM    (bench-echo is such a program: one line in, one line out)
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 2;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0), dup2(out[1], 1);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    close(in[0]), close(out[1]);
    size_t n = 0;
    while (line[n]) ++n;
    if (write(in[1], line, n) != ssize_t(n)) return 2;
    ssize_t got = read(out[0], line, sizeof line);
    if (got > 0 && write(1, line, size_t(got)) < 0) return 2;
    waitpid(pid, nullptr, 0);
    return 0;
}
