// What construct-judge starts for the command a user typed: the program found on PATH, or, for a
// script, the interpreter that its #! line names, started with the script in its place; and, when
// neither can be, a message that says what to do.
#pragma once

#include <string>
#include <vector>

// What to execute for argv (PROGRAM ARG...): file, the program's or the interpreter's file itself
// (links resolved), and command, its arguments from argv[0] on. False, with the reason in why,
// when there is nothing that can be started; note, when not empty, is a line for the judge's
// standard error about a choice it made.
bool resolveCommand(char **argv, std::string &file, std::vector<std::string> &command,
                    std::string &why, std::string &note);

// The folders searched for the interpreter of "#!/usr/bin/env NAME", and for a bare name
// whose PATH entry is a script: the system's, never a user's.
extern const char *const safePath;
