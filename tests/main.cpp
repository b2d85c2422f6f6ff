// The entry of every test program: GoogleTest's, with the system's program folders as PATH, so
// that what a test starts by name is the system's program whatever the caller's PATH holds (a
// version manager's shims first, say, as root's PATH here does).
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    setenv("PATH", "/usr/bin:/bin", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
