// The system-call policy, one for every language, as rules for the filter's compiler.
#pragma once

#include "filter.h"

#include <vector>

// The strategy's own pid in the filter's comparisons without a box, until the child writes its
// pid there: no pid is this large (the kernel's pid_max is at most 2^22), nor is any other
// constant of the filter.
const uint32_t placeholderPid = 0x3ead0f1d;

// The rules: threads, processes and socket pairs asked of the judge where countTasks; signals to
// any of the box's processes where boxed, else to the strategy's own pid alone.
std::vector<Rule> systemCallPolicy(bool countTasks, bool boxed);

// The policy compiled for each case, [countTasks][boxed], as the build made it.
struct CompiledPolicy {
    const sock_filter *code;
    unsigned length;
};
extern const CompiledPolicy compiledPolicies[2][2];
