// Version managers' shims on PATH (pyenv, rbenv, nodenv, asdf), resolved to the interpreter they
// would start by the manager's own rules, without running them: a shim starts the manager, which
// costs more than a judging, and in the box it could start another version than the caller's.
#pragma once

#include <string>

enum class Shim { none, resolved, refused };

// Whether path, where PATH finds name, is a version manager's shim: none; resolved, with the
// interpreter that it would start (an absolute path) in interpreter and which version, and why,
// in how; refused, with why, where the version that it asks for cannot be found, and in which the
// command that names it (such as `pyenv which python3`). here is the working directory.
Shim resolveShim(const std::string &name, const std::string &path, const std::string &here,
                 std::string &interpreter, std::string &how, std::string &why, std::string &which);
