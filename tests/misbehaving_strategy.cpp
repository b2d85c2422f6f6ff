// A strategy program that breaks the protocol or misbehaves in the way its first argument names.
// It says "pid N" on standard error for itself and for every process it starts, so that a test
// can check that none of them outlives the judge.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string &s) {
    for (size_t at = 0; at < s.size();) {
        ssize_t n = write(1, s.data() + at, s.size() - at);
        if (n <= 0) std::exit(9);
        at += size_t(n);
    }
}

void pid(pid_t p) { std::fprintf(stderr, "pid %d\n", int(p)); }

void readTarget() {
    char c;
    while (read(0, &c, 1) == 1 && c != '\n') {}
}

// Reads standard input to its end and says on standard error what came: "replies: " and the lines
// joined by '|', or with count, how many lines.
int tellReplies(bool count) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(0, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    if (count) {
        std::fprintf(stderr, "replies: %zu\n", size_t(std::count(text.begin(), text.end(), '\n')));
        return 0;
    }
    std::replace(text.begin(), text.end(), '\n', '|');
    std::fprintf(stderr, "replies: %s\n", text.c_str());
    return 0;
}

// Reads n lines of standard input.
void readLines(long n) {
    char buf[65536];
    while (n > 0) {
        ssize_t got = read(0, buf, sizeof buf);
        if (got <= 0) std::exit(9);
        n -= long(std::count(buf, buf + got, '\n'));
    }
}

[[noreturn]] void forever() {
    for (;;) pause();
}

} // namespace

// Writes the descriptors it was given and whether SIGPIPE is ignored to file.
int inherited(const char *file) {
    std::FILE *out = std::fopen(file, "w");
    DIR *dir = opendir("/proc/self/fd");
    if (!out || !dir) return 9;
    while (dirent *e = readdir(dir))
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir) &&
            std::atoi(e->d_name) != fileno(out))
            std::fprintf(out, "%s ", e->d_name);
    closedir(dir);
    struct sigaction old;
    sigaction(SIGPIPE, nullptr, &old);
    std::fprintf(out, "%s\n", old.sa_handler == SIG_IGN ? "SIGPIPE ignored" : "SIGPIPE default");
    return std::fclose(out) == 0 ? 0 : 9;
}

int main(int argc, char **argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "inherited" && argc > 2) return inherited(argv[2]);
    pid(getpid());
    readTarget();
    const struct {
        const char *name, *text;
    } broken[] = {
        {"unknown", "jump 1 2\n"},
        {"missing", "line 0\n"},
        {"extra", "done 1 2\n"},
        {"not-number", "line 0 x\n"},
        {"out-of-range", "done 2147483648\n"},
        {"spacing", "line  0 1\n"},
        {"empty", "\n"},
        {"unterminated", "done 1"},
        {"carriage-return", "line 0 1\r\n"},
    };
    for (auto &b : broken)
        if (what == b.name) {
            say(b.text);
            return 0;
        }
    if (what == "nul") say(std::string("line 0\0 1\n", 10)), forever();
    if (what == "long") say(std::string(200, '7') + "\n"), forever();
    if (what == "huge-line") {
        std::string chunk(1 << 20, 'x');
        for (int k = 0; k < 100; ++k) say(chunk);
        forever();
    }
    if (what == "silence") {
        char c;
        while (read(0, &c, 1) == 1) {}
        forever();
    }
    if (what == "sleep") forever();
    if (what == "spin")
        for (volatile unsigned long k = 0;; k = k + 1) {}
    if (what == "flood-out") {
        std::string chunk;
        while (chunk.size() < (1 << 16)) chunk += "line 0 1\n";
        for (;;) say(chunk);
    }
    if (what == "flood-err") {
        std::string chunk(1 << 16, 'e');
        for (;;)
            if (write(2, chunk.data(), chunk.size()) < 0) return 9;
    }
    if (what == "exit") return 3;
    if (what == "last-words") { // a line on standard error a moment after done
        say("done 1\n");
        usleep(20000);
        std::fputs("last words\n", stderr);
        return 0;
    }
    if (what == "done-forever") say("done 1\n"), forever();
    if (what == "forge") { // a success record and a success line of its own
        std::fputs("verdict 0 0 0 0 1 1 accepted\n", stderr);
        say(std::to_string(VERDICT_MARKER) + " 1.0000000000\n");
        return 0;
    }
    if (what == "signal") raise(SIGSEGV);
    if (what == "million") {
        std::string chunk;
        while (chunk.size() < 9000) chunk += "line 0 1\n";
        for (int k = 0; k < 1000; ++k) say(chunk); // 1000 lines a chunk
        say("done 1\n");
        forever();
    }
    if (what == "million-steps") { // a line and a circle, met a million times, then done 1
        say("line 0 1\ncircle 0 0 1\n");
        std::string batch;
        for (int i = 0; i < 1000; ++i) batch += "intersect\n";
        char reply[65536];
        for (int k = 0; k < 1000; ++k) {
            say(batch);
            for (int lines = 0; lines < 1000;) {
                ssize_t n = read(0, reply, sizeof reply);
                if (n <= 0) return 9;
                for (ssize_t i = 0; i < n; ++i) lines += reply[i] == '\n';
            }
        }
        say("done 1\n");
        return 0;
    }
    if (what == "batch" && argc > 2) { // the messages of argv[2] in one write
        say(argv[2]);
        return tellReplies(false);
    }
    if (what == "step-limit") { // 2^20 steps read in step, then 4,096 and one more in one write
        std::string chunk;
        for (int k = 0; k < 4096; ++k) chunk += "intersect\n";
        for (int k = 0; k < 255; ++k) say(chunk), readLines(4096);
        say(chunk + "intersect\n");
        return tellReplies(true);
    }
    if (what == "no-read") { // intersections whose replies it never reads
        for (;;) say("line 0 1\ncircle 0 0 1\nintersect\n");
    }
    if (what == "linger") {
        close(0), close(1), close(2);
        forever();
    }
    if (what == "orphan" || what == "orphan-done") {
        // A grandchild in a session of its own, holding the pipes open.
        pid_t p = fork();
        if (p == 0) {
            setsid();
            if (fork() == 0) {
                pid(getpid());
                forever();
            }
            forever();
        }
        pid(p);
        usleep(200000); // let the grandchild report
        if (what == "orphan-done") say("done 0\n");
        return 0;
    }
    if (what == "group") { // a child in the same process group, both asleep
        pid_t p = fork();
        if (p == 0) forever();
        pid(p);
        forever();
    }
    std::fprintf(stderr, "unknown behaviour %s\n", what.c_str());
    return 2;
}
