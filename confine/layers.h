// The layers of confinement that the child applies between clone and exec, one file each. The
// strategy's process applies them all in one fixed order (runStrategy, confine.cpp); the box's
// first process asks to die with the judge too (finishBox, box.cpp); prepareConfinement, in the
// judge, calls planLimits. Each writes "layer: call: error" to report and returns false when a call
// fails, and the child then exits without running the program.
#pragma once

#include "confine.h"
#include "failure.h"

// privileges.cpp: no capabilities; as root, a user and group of the run's own.
bool dropPrivileges(const Confinement &c, int report);
// privileges.cpp: the kernel kills the child when its judge ends; if the judge has ended already,
// the child ends now.
bool dieWithJudge(const Confinement &c, int report);
// privileges.cpp: no set-user-ID program or file capability gives the child more.
bool noNewPrivileges(int report);
// landlock.cpp: the plan's entries, with their rights, are all that the child may open.
bool restrictFiles(const Confinement &c, int report);
// seccomp.cpp: the system-call filter, with this process's notification descriptor in listener
// where the filter asks the judge before a task starts (else -1).
bool filterSystemCalls(const Confinement &c, int report, int &listener);
// handover.cpp: the descriptors that the judge watches the child through, handed over.
bool handOver(int report, int listener, int proc);
// limits.cpp: CPU, data, address space, stack, files, descriptors, tasks and queued signals, as
// planLimits set them.
bool limitResources(const Confinement &c, int report);
// limits.cpp, in the judge before clone: the limits that limitResources sets, each the judge's own
// or, where that is lower, the hard limit that the judge inherited, with a note for each such.
void planLimits(Confinement &c, std::vector<std::string> &notes);
