// The child's report of a failed start; see failure.h.
#include "failure.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

void reportFailure(int fd, const char *layer, const char *call, int error, const char *object) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%s: %s%s%s: %s", layer, call, object ? " " : "",
                          object ? object : "", std::strerror(error));
    if (n > 0 && write(fd, buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1) < 0) {}
}
