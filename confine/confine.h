// Confinement of the strategy's process: the layers applied in the child between fork and exec.
#pragma once

#include <string>

// Settings from construct-judge's command line. Plain data: it is filled before main runs.
struct Confinement {};

// The options' help text, for the usage message.
extern const char *const optionHelp;

// Takes option a (with its value, when it has one, advancing i past it); returns null when taken,
// or why not.
const char *confinementOption(Confinement &conf, const char *a, const char *value, int &i);

// In the child: applies every layer in order. On a failure writes "layer: call: error" to
// report and returns false; the child must then exit without running the program.
bool confine(const Confinement &conf, int report);

// The limit or layer that ended a child with this wait status, CPU time and peak resident size,
// as words for a verdict ("the CPU time limit of 10 seconds"); empty when none did.
std::string limitThatStopped(const Confinement &conf, int status, double cpuSeconds,
                             long long peakKiB);
