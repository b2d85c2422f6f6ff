// One line in, one line out: the strategy of the floor that bench-floor starts.
#include <unistd.h>

int main() {
    char line[256];
    ssize_t n = read(0, line, sizeof line);
    return n > 0 && write(1, line, size_t(n)) == n ? 0 : 1;
}
