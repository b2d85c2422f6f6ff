// The floor of judging a strategy in a process of its own: the target read from standard input,
// the program given started with a pipe each way (fork and exec), one line written to it and one
// line read back and printed, then ROUNDS more lines each way, one at a time, as a judging's
// intersections go; and the program waited for. Nothing judged.
//   bench-floor [--rounds ROUNDS] PROGRAM    (bench-echo is such a program: each line back)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads one line (up to its line feed, as a pipe gives it) into line; false at the end.
bool readLine(int fd, char *line, size_t size, size_t &n) {
    n = 0;
    while (n == 0 || line[n - 1] != '\n') {
        ssize_t got = read(fd, line + n, size - n);
        if (got <= 0) return false;
        n += size_t(got);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    long rounds = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--rounds") == 0) {
        rounds = std::atol(argv[2]);
        argv += 2, argc -= 2;
    }
    if (argc < 2 || rounds < 0) return 2;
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
    size_t n = std::strlen(line);
    if (write(in[1], line, n) != ssize_t(n) || !readLine(out[0], line, sizeof line, n)) return 2;
    if (write(1, line, n) < 0) return 2;
    // A request of a message's length, and back a reply of a reply's: as the judge's exchange.
    const char request[] = "intersect\n";
    for (long k = 0; k < rounds; ++k)
        if (write(in[1], request, sizeof request - 1) != ssize_t(sizeof request - 1) ||
            !readLine(out[0], line, sizeof line, n))
            return 2;
    close(in[1]);
    waitpid(pid, nullptr, 0);
    return 0;
}
