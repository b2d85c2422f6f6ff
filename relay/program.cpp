// The program that construct-judge starts; see program.h.
#include "program.h"
#include "box.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const safePath = "/usr/local/bin:/usr/bin:/bin";

namespace {

enum class Kind { missing, folder, special, elf, script, other };

// What the file at path is, with its #! line (without "#!" and the line feed) for a script. Only
// a regular file is opened, and without blocking, so that a FIFO or a device named as the
// program cannot hold the judge up.
Kind kindOf(const std::string &path, std::string &line) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Kind::missing;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    if (!S_ISREG(st.st_mode)) return Kind::special;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Kind::other;
    char head[512];
    ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, sizeof head) : -1;
    close(fd);
    if (n < 0) return Kind::special; // replaced after the first look
    if (n >= 4 && std::memcmp(head, "\177ELF", 4) == 0) return Kind::elf;
    if (n < 2 || head[0] != '#' || head[1] != '!') return Kind::other;
    line.assign(head + 2, size_t(n - 2));
    line = line.substr(0, line.find('\n'));
    return Kind::script;
}

// The first executable file called name in the folders of dirs; empty when there is none.
std::string search(const std::string &name, const char *dirs) {
    std::string list = dirs;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(at, end - at), file = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        at = end + 1;
    }
    return "";
}

std::string real(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b + 1 - a);
}

// The arguments that name the strategy's files: each that names a file or a folder, up to the
// first regular file (the script of an interpreter, or a program's input), unless an option that
// gives the code itself comes first (python3 -c CODE FILE names no file of the strategy's).
std::vector<std::string> namedFiles(char **args) {
    static const char *const code[] = {"-c", "-e",     "-E",      "-m",   "-r",
                                       "-p", "--eval", "--print", nullptr};
    std::vector<std::string> out;
    for (char **a = args; *a; ++a) {
        if ((*a)[0] == '-') {
            for (const char *const *c = code; *c; ++c)
                if (std::strcmp(*a, *c) == 0) return out;
            continue;
        }
        struct stat st;
        if (stat(*a, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
        out.push_back(*a);
        if (S_ISREG(st.st_mode)) break;
    }
    return out;
}

} // namespace

bool resolveCommand(char **argv, std::string &file, std::vector<std::string> &command,
                    std::vector<std::string> &files, std::vector<std::string> &paths,
                    std::string &why, std::string &note) {
    std::string name = argv[0], path;
    bool bare = name.find('/') == std::string::npos;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return why = std::string("getcwd: ") + std::strerror(errno), false;
    if (bare) {
        const char *dirs = std::getenv("PATH");
        path = search(name, dirs ? dirs : safePath);
        if (path.empty())
            return why = "not found on PATH (./" + name + " names a file in the current folder)",
                   false;
    } else {
        path = name;
    }
    path = absolutePath(here, path);
    std::string line;
    Kind kind = kindOf(path, line);
    // A bare name whose PATH entry is a script (a version manager's shim, say) runs other
    // programs that confinement cannot start: the system's program of that name is taken instead.
    if (bare && kind == Kind::script) {
        std::string system = search(name, safePath), unused;
        if (!system.empty() && kindOf(real(system), unused) == Kind::elf) {
            note = "judge: " + name + " on PATH is " + path + ", a script; " + system +
                   " is started instead";
            path = system, kind = Kind::elf;
        }
    }
    if (kind == Kind::missing) return why = "no such file", false;
    if (kind == Kind::folder) return why = "it is a folder, not a program", false;
    if (kind == Kind::special)
        return why = "it is not a regular file (a FIFO or a device?), so not a program", false;
    if (access(path.c_str(), X_OK) != 0) {
        why = "it is not executable (chmod +x " + name + ")";
        if (kind == Kind::script) {
            // The interpreter's name: the first word of the line, or what it asks env for.
            std::string first = trim(line), second;
            size_t space = first.find_first_of(" \t");
            if (space != std::string::npos)
                second = trim(first.substr(space)), first = first.substr(0, space);
            if (baseName(first) == "env" && !second.empty())
                first = second.substr(0, second.find_first_of(" \t"));
            why += ", or name its interpreter: construct-judge " + baseName(first) + " " + name;
        }
        return false;
    }
    // A program of the system's (an interpreter, env, java) runs the strategy's file that its
    // arguments name; the arguments of a strategy's own program are its own business.
    files.clear();
    if (inSystemFolders(path)) files = namedFiles(argv + 1);
    // Every path on the command line, for a note where one is outside the strategy's box.
    paths.clear();
    for (char **a = argv + 1; *a; ++a) {
        std::string arg = *a;
        for (size_t at = 0; at <= arg.size();) {
            size_t end = arg.find(':', at);
            if (end == std::string::npos) end = arg.size();
            std::string piece = arg.substr(at, end - at);
            struct stat st;
            if (!piece.empty() && piece[0] != '-' && stat(piece.c_str(), &st) == 0)
                paths.push_back(piece);
            at = end + 1;
        }
    }
    std::vector<std::string> rest(
        argv + 1, argv + 1 + [&] {
            int n = 0;
            while (argv[n + 1]) ++n;
            return n;
        }());
    if (kind == Kind::elf) {
        file = path, command = {bare ? name : path};
        command.insert(command.end(), rest.begin(), rest.end());
        return true;
    }
    if (kind == Kind::other)
        return why = "it is neither a program (ELF) nor a script with a #! line: name its "
                     "interpreter, for instance construct-judge python3 " +
                     name,
               false;
    if (line.find('\r') != std::string::npos)
        return why = "its #! line ends with a carriage return (Windows line ends): convert the "
                     "file, for instance with sed -i 's/\\r$//' " +
                     name,
               false;
    // "#!interpreter [argument]": the kernel passes the rest of the line as one argument. The
    // argument is the script's own, never a file given to the strategy.
    line = trim(line);
    size_t space = line.find_first_of(" \t");
    std::string interpreter = line.substr(0, space),
                argument = space == std::string::npos ? "" : trim(line.substr(space));
    if (baseName(interpreter) == "env" && !argument.empty()) {
        std::string wanted = argument.substr(0, argument.find_first_of(" \t"));
        argument = argument.size() > wanted.size() ? trim(argument.substr(wanted.size())) : "";
        interpreter = search(wanted, safePath);
        if (interpreter.empty())
            return why = "its #! line asks env for " + wanted + ", which is not in " +
                         std::string(safePath),
                   false;
    }
    std::string unused;
    Kind of = kindOf(real(interpreter), unused);
    if (of != Kind::elf)
        return why = "its #! line names " + interpreter +
                     (of == Kind::script
                          ? ", itself a script (a version manager's shim?), which confinement "
                            "cannot start: name the interpreter itself, for instance "
                            "construct-judge /usr/bin/" +
                                baseName(interpreter) + " " + name
                          : ", which is not a program that can be started"),
               false;
    if (interpreter[0] != '/' || !inSystemFolders(absolutePath("/", interpreter)))
        return why = "its #! line names " + interpreter +
                     ", which is not in the system's program folders (/usr, /bin): name it "
                     "yourself, for instance construct-judge " +
                     interpreter + " " + name,
               false;
    // The script by the path that was found: a bare name's PATH entry, never a file of that
    // name in the current folder.
    files.insert(files.begin(), path);
    file = interpreter, command = {interpreter};
    if (!argument.empty()) command.push_back(argument);
    command.push_back(bare ? path : name);
    command.insert(command.end(), rest.begin(), rest.end());
    return true;
}
