// Writes the policy compiled for each case as C++ ([countTasks][boxed]), so that the judge loads
// a filter that the build made rather than compiling one on every start.
#include "policy.h"

#include <cerrno>
#include <cstdio>

int main() {
    std::printf("// Made by policy-filter from confine/policy.cpp; do not edit.\n"
                "#include \"policy.h\"\n\nnamespace {\n");
    for (int tasks = 0; tasks < 2; ++tasks)
        for (int boxed = 0; boxed < 2; ++boxed) {
            std::vector<sock_filter> code;
            if (!compileFilter(systemCallPolicy(tasks, boxed), failCall(EPERM), code)) {
                std::fprintf(stderr, "policy-filter: the policy cannot be compiled\n");
                return 1;
            }
            std::printf("const sock_filter policy%d%d[] = {\n", tasks, boxed);
            for (const sock_filter &f : code)
                std::printf("    {0x%04x, %u, %u, 0x%08x},\n", f.code, f.jt, f.jf, f.k);
            std::printf("};\n");
        }
    std::printf("} // namespace\n\nconst CompiledPolicy compiledPolicies[2][2] = {\n");
    for (int tasks = 0; tasks < 2; ++tasks)
        std::printf("    {{policy%d0, sizeof policy%d0 / sizeof *policy%d0}, {policy%d1, "
                    "sizeof policy%d1 / sizeof *policy%d1}},\n",
                    tasks, tasks, tasks, tasks, tasks, tasks);
    std::printf("};\n");
    return 0;
}
