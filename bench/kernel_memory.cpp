// What a judging holds in the kernel, seen from outside: runs COMMAND (the target "3 4" on its
// standard input) RUNS times, one after another, reads the machine's /proc/meminfo every
// millisecond while it runs (and /proc/slabinfo, where it may, every 10), and prints for each run
// the largest rise of SUnreclaim and of the slab caches' objects (their count times their size),
// and the largest fall of MemAvailable, from their values just before it started, in MiB, with its
// time and the first line it printed. The machine is shared: the load average is printed too, and
// a figure is only what this machine did meanwhile. The slab caches keep what a run frees for the
// next, so a run right after another may show less than it held.
//   bench-kernel-memory RUNS -- COMMAND...
#include "subprocess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// SUnreclaim and MemAvailable, in KiB.
bool readMeminfo(long long &unreclaimable, long long &available) {
    char buf[8192];
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : read(fd, buf, sizeof buf - 1);
    if (fd >= 0) close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    const char *u = std::strstr(buf, "\nSUnreclaim:"), *a = std::strstr(buf, "\nMemAvailable:");
    if (!u || !a) return false;
    unreclaimable = std::atoll(u + std::strlen("\nSUnreclaim:"));
    available = std::atoll(a + std::strlen("\nMemAvailable:"));
    return true;
}

// The bytes of the slab caches' objects, or -1 where /proc/slabinfo cannot be read.
long long slabObjects() {
    std::FILE *f = std::fopen("/proc/slabinfo", "re");
    if (!f) return -1;
    long long total = 0;
    char line[512];
    for (int n = 0; std::fgets(line, sizeof line, f); ++n) {
        char name[128];
        long long active, count, size;
        if (n >= 2 && std::sscanf(line, "%127s %lld %lld %lld", name, &active, &count, &size) == 4)
            total += active * size;
    }
    std::fclose(f);
    return total;
}

std::string loadAverage() {
    char buf[128] = {};
    int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && read(fd, buf, sizeof buf - 1) < 0) buf[0] = 0;
    if (fd >= 0) close(fd);
    std::string s = buf;
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: bench-kernel-memory RUNS -- COMMAND...\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::printf(
        "SUnreclaim rise  slab rise  MemAvailable fall  seconds  load average  first line\n");
    for (int run = 0; run < runs; ++run) {
        std::string load = loadAverage();
        long long unreclaimable0, available0, u, a;
        if (!readMeminfo(unreclaimable0, available0)) return 2;
        long long rise = 0, fall = 0, slab0 = slabObjects(), slabRise = 0;
        auto start = std::chrono::steady_clock::now();
        Child c;
        std::string why, output;
        if (!startProgram(c, argv + 3, nullptr, 0, why)) {
            std::fprintf(stderr, "bench-kernel-memory: %s: %s\n", argv[3], why.c_str());
            return 2;
        }
        if (write(c.in.get(), "3 4\n", 4) != 4) return 2;
        c.in.reset();
        char buf[4096];
        for (int k = 0; !childHasExited(c); usleep(1000), ++k) {
            if (readMeminfo(u, a)) {
                rise = std::max(rise, u - unreclaimable0);
                fall = std::max(fall, available0 - a);
            }
            if (slab0 >= 0 && k % 10 == 0) slabRise = std::max(slabRise, slabObjects() - slab0);
            for (ssize_t n; (n = readSome(c.out.get(), buf, sizeof buf)) > 0;)
                output.append(buf, size_t(n));
            while (readSome(c.err.get(), buf, sizeof buf) > 0) {}
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (ssize_t n; (n = readSome(c.out.get(), buf, sizeof buf)) > 0;)
            output.append(buf, size_t(n));
        endChild(c);
        std::printf("%11.1f MiB  %5.1f MiB  %13.1f MiB  %7.2f  %12s  %s\n", double(rise) / 1024,
                    double(slabRise) / 1048576, double(fall) / 1024, seconds, load.c_str(),
                    output.substr(0, output.find('\n')).c_str());
        std::fflush(stdout);
    }
    return 0;
}
