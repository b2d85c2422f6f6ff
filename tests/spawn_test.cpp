// Starting a child with given descriptors, where the descriptors it is given already sit at the
// numbers they must take or at each other's: each must arrive open, and nothing else.
#include "spawn.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string drain(int fd) {
    std::string s;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// The child's ends of four pipes placed at the descriptor numbers in at (all close-on-exec, as
// pipe2 gives them), then handed to placeDescriptors as the child's 0 to 3. The shell reads its
// input and writes to 1, 2 and 3, and reports a descriptor beyond them that is open.
void runWith(const std::vector<int> &at) {
    SCOPED_TRACE("child ends at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                 std::to_string(at[2]) + " " + std::to_string(at[3]));
    int p[4][2];
    for (auto &q : p) ASSERT_EQ(pipe2(q, O_CLOEXEC), 0);
    int leak = open("/dev/null", O_RDONLY); // not close-on-exec: must still not arrive
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int ends[4] = {p[0][0], p[1][1], p[2][1], p[3][1]};
        for (int &e : ends) e = fcntl(e, F_DUPFD_CLOEXEC, 100);
        for (int fd = 0; fd < 10; ++fd)
            if (fd != leak) close(fd);
        for (int k = 0; k < 4; ++k) dup3(ends[k], at[k], O_CLOEXEC);
        Slot slots[4] = {{at[0], true}, {at[1], true}, {at[2], true}, {at[3], true}};
        if (!placeDescriptors(slots, 4)) _exit(3);
        std::string script = "read x; echo \"out $x\"; echo err >&2; echo three >&3; "
                             "if [ -e /dev/fd/" +
                             std::to_string(leak) + " ]; then echo leaked >&3; fi";
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(4);
    }
    close(leak);
    close(p[0][0]), close(p[1][1]), close(p[2][1]), close(p[3][1]);
    ASSERT_EQ(write(p[0][1], "in\n", 3), 3);
    close(p[0][1]);
    EXPECT_EQ(drain(p[1][0]), "out in\n");
    EXPECT_EQ(drain(p[2][0]), "err\n");
    EXPECT_EQ(drain(p[3][0]), "three\n");
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Spawn, DescriptorsAlreadyInPlaceOrCrossedArriveOpen) {
    runWith({0, 1, 2, 3}); // each at its own number: dup2 alone would leave them close-on-exec
    runWith({3, 2, 1, 0}); // crossed
    runWith({1, 0, 3, 2});
    runWith({5, 6, 7, 3}); // the last at its own number, as a pipe made after closing 3 lands
    runWith({4, 5, 6, 7}); // clear of every target
}

} // namespace
