// The program that construct-judge starts, and what of the strategy's its box holds; see
// program.h.
#include "program.h"
#include "fd.h"
#include "jar.h"
#include "shims.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

const char *const safePath = "/usr/local/bin:/usr/bin:/bin";

bool isExecutable(const std::string &file) {
    struct stat st;
    return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0;
}

std::string search(const std::string &name, const char *dirs, const std::string &here,
                   const std::string &skip) {
    std::string list = dirs;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(at, end - at);
        if (dir.empty()) dir = ".";
        at = end + 1;
        std::string file = absolutePath(here, dir + "/" + name);
        if (isExecutable(file) && (skip.empty() || absolutePath(here, dir) != skip)) return file;
    }
    return "";
}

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
    if (access(path.c_str(), R_OK) != 0) return Kind::other;
    std::string head;
    if (!readHead(path.c_str(), 512, head)) return Kind::special; // replaced after the first look
    if (head.compare(0, 4, "\177ELF") == 0) return Kind::elf;
    if (head.compare(0, 2, "#!") != 0) return Kind::other;
    line = head.substr(2, head.find('\n') == std::string::npos ? std::string::npos
                                                               : head.find('\n') - 2);
    return Kind::script;
}

std::string real(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string folderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b + 1 - a);
}

std::string words(const std::vector<std::string> &v, size_t from = 0) {
    std::string out;
    for (size_t k = from; k < v.size(); ++k) out += (out.empty() ? "" : " ") + v[k];
    return out;
}

bool isFile(const std::string &path, bool folder = false) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// A program as the caller's shell finds it: a bare name on the caller's PATH (a version
// manager's shim as the interpreter it starts), else the path given.
struct Found {
    std::string path; // absolute, by its names
    bool bare = false;
    std::string how; // for a shim: which interpreter it starts, and why
};

bool findProgram(const std::string &name, const std::string &here,
                 const std::vector<std::string> &rest, Found &f, std::string &why) {
    f = Found();
    f.bare = name.find('/') == std::string::npos;
    if (!f.bare) return f.path = absolutePath(here, name), true;
    const char *dirs = std::getenv("PATH");
    f.path = search(name, dirs ? dirs : safePath, here);
    if (f.path.empty())
        return why = "not found on PATH (./" + name + " names a file in the current folder)", false;
    std::string interpreter, which;
    switch (resolveShim(name, f.path, here, interpreter, f.how, why, which)) {
    case Shim::none:
        return true;
    case Shim::resolved:
        f.path = interpreter;
        return true;
    case Shim::refused:
        why += ": name the interpreter that you mean, for instance construct-judge \"$(" + which +
               ")\"" + (rest.empty() ? "" : " " + words(rest));
        return false;
    }
    return true;
}

// The installation whose bin folder holds program (absolute, by its names), outside the system's
// folders: a venv (pyvenv.cfg), a conda environment (conda-meta), a version of pyenv, rbenv or
// nodenv (ROOT/versions/VERSION), of nvm (versions/node/VERSION) or of asdf
// (installs/PLUGIN/VERSION); "" for none, else what it is in what.
std::string installationOf(const std::string &program, std::string &what) {
    std::string bin = folderOf(program);
    if (inSystemFolders(program) || baseName(bin) != "bin" || bin == "/bin") return "";
    std::string top = folderOf(bin), up = folderOf(top), upper = folderOf(up);
    if (isFile(top + "/pyvenv.cfg")) return what = "a venv", top;
    if (isFile(top + "/conda-meta", true)) return what = "a conda environment", top;
    if (baseName(up) == "versions" || baseName(upper) == "versions" ||
        baseName(upper) == "installs")
        return what = "a version manager's version", top;
    return "";
}

// What the box holds for an interpreter outside the system's folders: its installation, and what
// a venv stands on (the home of its pyvenv.cfg), or the file alone.
void holdInterpreter(const std::string &path, const std::string &how, Command &c) {
    if (inSystemFolders(path)) return;
    std::string what, top = installationOf(path, what);
    std::string of = how.empty() ? path : how + " (" + path + ")";
    c.grants.push_back({Grant::interpreter, path, "the interpreter: " + of});
    if (top.empty()) return;
    c.grants.push_back({Grant::installation, top, "the installation, " + what + ", of " + of});
    std::string config;
    if (what != "a venv" || !readHead((top + "/pyvenv.cfg").c_str(), 4096, config)) return;
    for (size_t at = 0; at < config.size();) {
        size_t end = config.find('\n', at);
        if (end == std::string::npos) end = config.size();
        std::string line = config.substr(at, end - at);
        at = end + 1;
        size_t equals = line.find('=');
        if (equals == std::string::npos || trim(line.substr(0, equals)) != "home") continue;
        std::string home = trim(line.substr(equals + 1));
        if (home.empty() || home[0] != '/' || inSystemFolders(absolutePath("/", home))) return;
        home = absolutePath("/", home);
        c.grants.push_back(
            {Grant::installation, baseName(home) == "bin" ? folderOf(home) : home,
             "the Python that the venv " + top + " stands on (home in its pyvenv.cfg)"});
        return;
    }
}

// Tools that compile the program each time they run it, which needs a cache and a home that they
// can write, and nothing in the box is: the command that builds it first, and the command that
// judges what it built.
bool compilesWhenRun(const std::string &program, const std::vector<std::string> &args,
                     const std::string &here, std::string &why) {
    std::string name = baseName(program), word = args.empty() ? "" : args[0];
    std::string build, judge = "construct-judge ./strategy", typed = name + " " + word;
    std::vector<std::string> rest;
    if (name == "go" && word == "run") {
        std::string package;
        size_t k = 1;
        for (; k < args.size() && package.empty(); ++k)
            if (args[k][0] != '-') package = args[k];
        build = "go build -o strategy " + (package.empty() ? std::string(".") : package);
        rest.assign(args.begin() + long(k), args.end());
    } else if ((name == "runghc" || name == "runhaskell") ||
               (name == "stack" && (word == "runghc" || word == "runhaskell"))) {
        size_t k = name == "stack" ? 1 : 0;
        while (k < args.size() && args[k][0] == '-') ++k;
        if (name != "stack") typed = name;
        build = "ghc -O -o strategy " + (k < args.size() ? args[k] : std::string("Main.hs"));
        if (k < args.size()) rest.assign(args.begin() + long(k) + 1, args.end());
    } else if (name == "cargo" && word == "run") {
        // The package's name, as Cargo.toml of the working directory gives it.
        std::string toml, package = "PACKAGE";
        readHead((here + "/Cargo.toml").c_str(), 64 << 10, toml);
        size_t section = toml.find("[package]");
        size_t at = section == std::string::npos ? section : toml.find("\nname", section);
        if (at != std::string::npos) {
            size_t open = toml.find('"', at), close = toml.find('"', open + 1);
            if (open != std::string::npos && close != std::string::npos &&
                toml.find('\n', at + 1) > open)
                package = toml.substr(open + 1, close - open - 1);
        }
        build = "cargo build --release";
        judge = "construct-judge ./target/release/" + package;
        for (size_t k = 1; k < args.size(); ++k)
            if (args[k] == "--") rest.assign(args.begin() + long(k) + 1, args.end());
    } else if ((name == "cabal" || name == "stack") && word == "run") {
        build = name + " build";
        judge = name == "cabal" ? "construct-judge \"$(cabal list-bin EXECUTABLE)\""
                                : "construct-judge \"$(stack exec -- which EXECUTABLE)\"";
    } else {
        return false;
    }
    why = typed +
          " compiles the program each time it runs, which needs a cache and a home that it "
          "can write, and nothing in the box is writable: build it first, " +
          build + ", then judge the result: " + judge + (rest.empty() ? "" : " " + words(rest));
    return true;
}

// The strategy's folder and files for a program of the system's that is given them: the first
// file among its arguments (options that give the code itself, such as -c or -m, end the search:
// none), with each folder named before it, else the working directory, which interpreters search
// then.
void holdArguments(const std::string &name, const std::vector<std::string> &args,
                   const std::string &here, Command &c) {
    static const char *const code[] = {"-c", "-e",     "-E",      "-m",   "-r",
                                       "-p", "--eval", "--print", nullptr};
    for (const std::string &a : args) {
        if (a[0] == '-') {
            bool gives = false;
            for (const char *const *k = code; *k; ++k) gives = gives || a == *k;
            if (gives) break;
            continue;
        }
        struct stat st;
        if (stat(a.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) c.grants.push_back({Grant::named, a, "named by " + name});
        if (!S_ISREG(st.st_mode)) continue;
        c.grants.push_back({Grant::named, a, name + "'s first file argument"});
        c.grants.push_back({Grant::folder, folderOf(absolutePath(here, a)),
                            "the strategy's folder: that of " + name + "'s first file argument"});
        return;
    }
    c.grants.push_back({Grant::folder, here,
                        "the strategy's folder: the working directory, which " + name +
                            " searches where the command names no file"});
}

// A jar on the class path, and what its manifest's Class-Path adds, as far as it lies in the
// jar's folder (a jar is the strategy's: it does not say what else is); each jar so found too,
// each read once (a manifest may name its own jar, or one that names it), up to jarsRead of them.
const size_t jarsRead = 64;

void holdJar(const std::string &jar, const std::string &here, const std::string &why, Command &c,
             std::set<std::string> &read) {
    std::string at = absolutePath(here, jar);
    if (read.count(at)) return;
    c.grants.push_back({Grant::named, jar, why});
    if (read.size() >= jarsRead) return;
    read.insert(at);
    std::vector<std::string> entries;
    std::string whyNot;
    if (!manifestClassPath(at, entries, whyNot)) {
        c.notes.push_back("the Class-Path of " + jar + "'s manifest is not in the box: " + whyNot);
        return;
    }
    for (const std::string &entry : entries) {
        std::string path = absolutePath(folderOf(at), entry);
        if (entry.find(':') != std::string::npos || entry[0] == '/' || !under(path, folderOf(at))) {
            c.notes.push_back(jar + "'s manifest names " + entry +
                              " outside the jar's folder, which the box does not hold for it; "
                              "--allow-read puts it there");
            continue;
        }
        std::string because = "the Class-Path of " + jar + "'s manifest";
        if (isFile(path))
            holdJar(path, here, because, c, read);
        else if (isFile(path, true))
            c.grants.push_back({Grant::named, path, because});
    }
}

// Java and the kotlin runner: the class path (-cp, -classpath, --class-path, or CLASSPATH, each
// entry split on ':'), the module path, the jar that -jar runs, a source file, and where there
// is no class path, the working directory, Java's default.
void holdJava(const std::string &name, std::vector<std::string> &argv, const std::string &here,
              Command &c) {
    static const char *const valued[] = {
        "--add-modules",  "--add-opens", "--add-exports",   "--add-reads",
        "--patch-module", "--source",    "--limit-modules", "--upgrade-module-path",
        "-howtorun",      nullptr};
    bool kotlin = name == "kotlin";
    std::string classPath, jar, source;
    bool hasClassPath = false, module = false, code = false;
    std::vector<std::string> modules;
    for (size_t k = 1; k < argv.size(); ++k) {
        const std::string &a = argv[k];
        bool next = k + 1 < argv.size();
        if (a == "-cp" || a == "-classpath" || a == "--class-path") {
            if (next) classPath = argv[++k], hasClassPath = true;
        } else if (a.rfind("--class-path=", 0) == 0) {
            classPath = a.substr(13), hasClassPath = true;
        } else if (a == "-p" || a == "--module-path") {
            if (next) modules.push_back(argv[++k]);
        } else if (a.rfind("--module-path=", 0) == 0) {
            modules.push_back(a.substr(14));
        } else if (a == "-jar" && !kotlin) {
            if (next && isFile(argv[k + 1])) jar = argv[k + 1];
            if (jar.empty()) return; // java says so itself
            break;
        } else if (a == "-m" || a == "--module" || (kotlin && (a == "-e" || a == "-expression"))) {
            module = !kotlin, code = kotlin;
            break;
        } else if (a[0] == '-') {
            for (const char *const *v = valued; *v; ++v)
                if (a == *v && next) ++k;
        } else {
            if (isFile(a)) source = a;
            break;
        }
    }
    std::set<std::string> read;
    if (!jar.empty() ||
        (kotlin && source.size() > 4 && source.compare(source.size() - 4, 4, ".jar") == 0)) {
        std::string j = jar.empty() ? source : jar;
        holdJar(j, here, jar.empty() ? "the jar that kotlin runs" : "the jar that -jar runs", c,
                read);
        c.grants.push_back(
            {Grant::folder, folderOf(absolutePath(here, j)), "the strategy's folder: the jar's"});
        if (!jar.empty()) return; // -jar: the jar's manifest is the whole class path
        source.clear();
    }
    if (!source.empty()) {
        c.grants.push_back({Grant::named, source, name + "'s source file"});
        c.grants.push_back({Grant::folder, folderOf(absolutePath(here, source)),
                            "the strategy's folder: that of " + name + "'s source file"});
    }
    // CLASSPATH is not in the strategy's environment: the same class path as an option.
    if (!hasClassPath && !kotlin && !module)
        if (const char *env = std::getenv("CLASSPATH"); env && *env) {
            classPath = env, hasClassPath = true;
            argv.insert(argv.begin() + 1, {"-cp", env});
        }
    if (!hasClassPath && source.empty() && !code && !module && read.empty()) {
        c.grants.push_back({Grant::folder, here,
                            "the strategy's folder: the working directory, " + name +
                                "'s class path where none is given"});
        return;
    }
    modules.push_back(classPath);
    for (const std::string &list : modules)
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            std::string entry = list.substr(at, end - at);
            at = end + 1;
            if (entry == "*" || (entry.size() > 2 && entry.compare(entry.size() - 2, 2, "/*") == 0))
                entry = entry.size() == 1 ? "." : entry.substr(0, entry.size() - 2);
            if (entry.empty()) continue;
            if (isFile(entry))
                holdJar(entry, here, "a class-path entry", c, read);
            else if (isFile(entry, true))
                c.grants.push_back({Grant::named, entry, "a class-path entry"});
        }
}

// What the box holds for a program of the system's (or an installation's, or the caller's on
// PATH) that is given the strategy's files: false, with why, for a tool that compiles when run.
bool holdGiven(const std::string &program, std::vector<std::string> &argv, const std::string &here,
               Command &c, std::string &why) {
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    if (compilesWhenRun(program, args, here, why)) return false;
    std::string name = baseName(program);
    if (name == "java" || name == "kotlin")
        holdJava(name, argv, here, c);
    else
        holdArguments(name, args, here, c);
    return true;
}

bool resolve(const std::vector<std::string> &typed, const std::string &here, Command &c,
             std::string &why, int depth);

// env [-i] [-u NAME] [NAME=VALUE]... COMMAND [ARG]...: COMMAND as the caller's shell would find
// it, given to env by its path, since env would search the box's PATH. False where env is not
// given a command this way (then it is judged as any program of the system's).
bool throughEnv(const std::string &env, const std::vector<std::string> &typed,
                const std::string &here, Command &c, bool &done, std::string &why, int depth) {
    done = false;
    size_t k = 1;
    for (; k < typed.size(); ++k) {
        const std::string &a = typed[k];
        if (a == "-i" || a == "--ignore-environment" || a == "-" || a.rfind("--unset=", 0) == 0)
            continue;
        if (a == "-u" || a == "--unset") {
            ++k;
            continue;
        }
        if (a == "--") {
            ++k;
            break;
        }
        if (a[0] == '-') return true;
        if (a.find('=') == std::string::npos) break;
    }
    if (k >= typed.size()) return true;
    Command inner;
    if (!resolve(std::vector<std::string>(typed.begin() + long(k), typed.end()), here, inner, why,
                 depth + 1))
        return false;
    done = true;
    c.file = env;
    c.argv.assign(typed.begin(), typed.begin() + long(k));
    c.argv[0] = env;
    inner.argv[0] = inner.file;
    c.argv.insert(c.argv.end(), inner.argv.begin(), inner.argv.end());
    c.grants = inner.grants, c.notes = inner.notes;
    return true;
}

bool resolve(const std::vector<std::string> &typed, const std::string &here, Command &c,
             std::string &why, int depth) {
    const std::string &name = typed[0];
    std::vector<std::string> rest(typed.begin() + 1, typed.end());
    Found found;
    if (!findProgram(name, here, rest, found, why)) return false;
    const std::string &path = found.path;
    bool bare = found.bare;
    std::string line;
    Kind kind = kindOf(path, line);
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
    // A program named bare is the caller's, found on PATH like an interpreter; one named by its
    // path is the strategy's own, unless it lies in the system's folders or an installation.
    std::string what;
    bool given = bare || inSystemFolders(path) || !installationOf(path, what).empty();
    if (kind == Kind::elf) {
        if (given && baseName(path) == "env" && inSystemFolders(path) && depth < 4) {
            bool done;
            if (!throughEnv(path, typed, here, c, done, why, depth)) return false;
            if (done) return true;
        }
        c.file = path;
        // By its name where the box's PATH finds the same, so that it sees itself as typed;
        // else by its path, so that an interpreter finds its own installation.
        c.argv = {bare && search(name, safePath, here) == path ? name : path};
        c.argv.insert(c.argv.end(), rest.begin(), rest.end());
        if (!given) {
            c.grants.push_back({Grant::program, path, "the program"});
            c.grants.push_back(
                {Grant::folder, folderOf(path), "the strategy's folder: the program's"});
            return true;
        }
        holdInterpreter(path, found.how, c);
        return holdGiven(path, c.argv, here, c, why);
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
                argument = space == std::string::npos ? "" : trim(line.substr(space)), how;
    if (baseName(interpreter) == "env" && !argument.empty()) {
        // NAME as the caller's shell would find it, a shim's version included.
        std::string wanted = argument.substr(0, argument.find_first_of(" \t"));
        argument = argument.size() > wanted.size() ? trim(argument.substr(wanted.size())) : "";
        Found f;
        // The script heads the arguments, so that a refusal's example command names it.
        std::vector<std::string> script = {name};
        script.insert(script.end(), rest.begin(), rest.end());
        if (wanted.find('/') != std::string::npos || !findProgram(wanted, here, script, f, why)) {
            if (why.rfind(wanted + " on PATH is ", 0) == 0) return false; // a shim refused
            const char *dirs = std::getenv("PATH");
            return why = "its #! line asks env for " + wanted + ", which is not in " +
                         std::string(dirs ? dirs : safePath),
                   false;
        }
        interpreter = f.path, how = f.how;
    } else if (interpreter[0] != '/' || !inSystemFolders(absolutePath("/", interpreter))) {
        std::string unused;
        if (kindOf(real(interpreter), unused) == Kind::elf)
            return why = "its #! line names " + interpreter +
                         ", which is not in the system's program folders (/usr, /bin): name it "
                         "yourself, for instance construct-judge " +
                         interpreter + " " + name,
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
    holdInterpreter(interpreter, how, c);
    // A script of the system's (the kotlin runner) or the caller's is given the strategy's files
    // as its arguments; one of the strategy's is its own.
    std::vector<std::string> args = {path};
    args.insert(args.end(), rest.begin(), rest.end());
    if (given) {
        c.grants.push_back({Grant::interpreter, path, "the program, a script"});
        if (!holdGiven(path, args, here, c, why)) return false;
    } else {
        c.grants.push_back({Grant::named, path, "the script that its #! line runs"});
        c.grants.push_back({Grant::folder, folderOf(path), "the strategy's folder: the script's"});
    }
    // The script by the path that was found: a bare name's PATH entry, never a file of that
    // name in the current folder.
    c.file = interpreter, c.argv = {interpreter};
    if (!argument.empty()) c.argv.push_back(argument);
    c.argv.push_back(bare ? path : name);
    c.argv.insert(c.argv.end(), args.begin() + 1, args.end());
    return true;
}

} // namespace

bool resolveCommand(char **argv, Command &c, std::string &why) {
    c = Command();
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return why = std::string("getcwd: ") + std::strerror(errno), false;
    std::vector<std::string> typed;
    for (char **a = argv; *a; ++a) typed.push_back(*a);
    if (!resolve(typed, here, c, why, 0)) return false;
    // Every path on the command line, for a note where one is outside the strategy's box.
    for (size_t k = 1; k < typed.size(); ++k) {
        const std::string &arg = typed[k];
        for (size_t at = 0; at <= arg.size();) {
            size_t end = arg.find(':', at);
            if (end == std::string::npos) end = arg.size();
            std::string piece = arg.substr(at, end - at);
            struct stat st;
            if (!piece.empty() && piece[0] != '-' && stat(piece.c_str(), &st) == 0)
                c.paths.push_back(piece);
            at = end + 1;
        }
    }
    return true;
}
