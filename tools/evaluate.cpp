// Runs a traced construction program on every target of a file, in parallel, and prints a table
// and a summary. Exit status 1 when any target is not accepted, 2 on a usage or file error.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Job {
    std::string text; // the target as written in the file
    double x, y;
    std::string verdict = "no verdict", score = "-";
    int steps = -1;
};

// Reads all of fd into s.
void drain(int fd, std::string &s) {
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        s.append(buf, size_t(n));
    }
    close(fd);
}

// Runs program with the target on standard input; the verdict comes from its last trace record.
void run(const std::string &program, Job &job) {
    // Close-on-exec, so that a child started by another thread does not hold these pipes open.
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(err[1], 2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]), close(err[1]);
    if (pid < 0) {
        close(in[1]), close(err[0]);
        job.verdict = "not run";
        return;
    }
    char target[128];
    int n = std::snprintf(target, sizeof target, "%.17g %.17g\n", job.x, job.y);
    bool written = write(in[1], target, size_t(n)) == n;
    close(in[1]);
    std::string trace;
    drain(err[0], trace);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("verdict ", 0) != 0) continue;
        std::istringstream r(line);
        std::string word, x, y, e;
        int index;
        r >> word >> index >> x >> y >> e >> job.steps >> job.score >> job.verdict;
    }
    // Only an accepted construction has a score; it is shown as the verdict line shows it.
    if (job.verdict == "accepted") {
        char score[32];
        std::snprintf(score, sizeof score, "%.10f", std::strtod(job.score.c_str(), nullptr));
        job.score = score;
    } else {
        job.score = "-";
    }
    if (job.verdict == "no verdict" && (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        job.verdict = "crashed";
}

// "x y" with nothing else; blank lines and lines starting with # are not targets.
bool parse(const std::string &line, double &x, double &y) {
    const char *s = line.c_str();
    char *end;
    x = std::strtod(s, &end);
    if (end == s) return false;
    s = end;
    y = std::strtod(s, &end);
    if (end == s) return false;
    for (; *end; ++end)
        if (!std::isspace((unsigned char)*end)) return false;
    return true;
}

std::string defaultProgram(const char *self) {
    std::string path = self;
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
           "/construct-trace";
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN); // a program that never reads its target must not end this one
    std::string program = defaultProgram(argv[0]), file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (file.empty() && a.rfind("--", 0) != 0)
            file = a;
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: evaluate [--program TRACE-PROGRAM] FILE\n"
                             "FILE holds one target \"x y\" a line; # starts a comment line.\n");
        return 2;
    }
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "evaluate: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 2;
    }
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "evaluate: cannot run %s\n", program.c_str());
        return 2;
    }
    std::vector<Job> jobs;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Job job;
        if (!parse(line, job.x, job.y)) {
            std::fprintf(stderr, "%s:%d: not a target \"x y\", skipped: %s\n", file.c_str(),
                         lineNumber, line.c_str());
            continue;
        }
        job.text = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        jobs.push_back(job);
    }

    std::atomic<size_t> next{0}, finished{0};
    std::mutex progress;
    bool terminal = isatty(2);
    auto worker = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            run(program, jobs[i]);
            size_t done = ++finished;
            if (terminal) {
                std::lock_guard<std::mutex> lock(progress);
                std::fprintf(stderr, "\r%zu/%zu targets", done, jobs.size());
            }
        }
    };
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < std::min<size_t>(cores, jobs.size()); ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
    if (terminal && !jobs.empty()) std::fprintf(stderr, "\n");

    size_t width = 6;
    for (const Job &j : jobs) width = std::max(width, j.text.size());
    std::printf("%-*s  %-10s  %-12s  %s\n", int(width), "target", "verdict", "score", "steps");
    int accepted = 0;
    double lowest = INFINITY;
    std::vector<int> steps;
    std::map<int, int> histogram;
    for (const Job &j : jobs) {
        std::printf("%-*s  %-10s  %-12s  %d\n", int(width), j.text.c_str(), j.verdict.c_str(),
                    j.score.c_str(), j.steps);
        if (j.verdict == "accepted") {
            ++accepted;
            lowest = std::min(lowest, std::strtod(j.score.c_str(), nullptr));
        }
        if (j.steps >= 0) steps.push_back(j.steps), ++histogram[j.steps];
    }
    std::sort(steps.begin(), steps.end());
    std::printf("\ntargets %zu, accepted %d", jobs.size(), accepted);
    if (accepted) std::printf(", lowest score %.10f", lowest);
    std::printf("\n");
    if (!steps.empty()) {
        size_t n = steps.size();
        double median = n % 2 ? steps[n / 2] : (steps[n / 2 - 1] + steps[n / 2]) / 2.0;
        std::printf("steps min %d, median %g, max %d\n", steps.front(), median, steps.back());
        int most = 0;
        for (auto &h : histogram) most = std::max(most, h.second);
        for (auto &h : histogram)
            std::printf("%4d %6d %s\n", h.first, h.second,
                        std::string(size_t(std::ceil(40.0 * h.second / most)), '#').c_str());
    }
    return accepted == int(jobs.size()) ? 0 : 1;
}
