// construct-judge's command line, read into one plain value: its own options, confinement's
// settings and the strategy's command.
#pragma once

#include "confine.h"

#include <cstdio>
#include <string>

// Plain data, like confinement's settings: read before any global's constructor runs. Every value
// that an option sets comes from the option table, its default too.
struct JudgeOptions {
    bool help = false;
    bool showBox = false;     // list the box's plan for the program, without judging
    bool prepareBox = false;  // make the program's whole box and hand it over, without judging
    bool removeBoxes = false; // remove the shared trees kept on this machine, and exit
    double wallSeconds = 0;
    const char *trace = nullptr; // the trace's file, or null for none
    ConfinementSettings confinement;
    char **program = nullptr; // PROGRAM ARG..., the tail of argv, null-terminated
};

// Reads argv into o. The options end at "--" or at the first word that is not an option, which
// names the program: every word after it is the program's. True at --help, with o.help set,
// whatever follows, and at --remove-boxes, which takes no program; false, with why, for an option
// that is wrong or a missing program.
bool readJudgeOptions(int argc, char **argv, JudgeOptions &o, std::string &why);

// The usage message, with every option and what it does.
void printJudgeUsage(std::FILE *out);
