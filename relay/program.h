// What construct-judge starts for the command a user typed: the program found on PATH, or, for a
// script, the interpreter that its #! line names, started with the script in its place; and, when
// neither can be, a message that says what to do.
#pragma once

#include <string>
#include <vector>

// What to execute for argv (PROGRAM ARG...): file, the absolute path of the program or of a
// script's interpreter (which lies in the system's program folders), command, its arguments from
// argv[0] on, files, the strategy's files that the command names besides the program (a script;
// for a program of the system's, such as an interpreter, the arguments up to the first that names
// a regular file), and paths, every argument (or piece of a colon-separated list) that names an
// existing path. False, with the reason in why, when there is nothing that can be started; note,
// when not empty, is a line for the judge's standard error about a choice it made. Only regular
// files are opened, never blocking.
bool resolveCommand(char **argv, std::string &file, std::vector<std::string> &command,
                    std::vector<std::string> &files, std::vector<std::string> &paths,
                    std::string &why, std::string &note);

// The folders searched for the interpreter of "#!/usr/bin/env NAME", and for a bare name
// whose PATH entry is a script: the system's, never a user's.
extern const char *const safePath;
