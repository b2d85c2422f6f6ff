// Each line back: the strategy of the floor that bench-floor starts, until its input ends.
#include <unistd.h>

int main() {
    char line[256];
    for (ssize_t n; (n = read(0, line, sizeof line)) > 0;)
        if (write(1, line, size_t(n)) != n) return 1;
    return 0;
}
