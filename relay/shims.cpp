// Version managers' shims; see shims.h. pyenv, rbenv and nodenv keep shims in ROOT/shims and
// versions in ROOT/versions/VERSION; the version comes from the environment, else the first
// version file up from the working directory, else the global ROOT/version, else the system's.
// asdf keeps them in DATA/shims and DATA/installs/PLUGIN/VERSION, the version from the
// environment, else the first .tool-versions up from the working directory that names the
// plugin, else the home's.
#include "shims.h"
#include "box.h"
#include "fd.h"
#include "program.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Manager {
    const char *name, *root, *version, *file;
    bool many; // every line of a version file names a version, tried in turn
};
const Manager managers[] = {
    {"pyenv", "PYENV_ROOT", "PYENV_VERSION", ".python-version", true},
    {"rbenv", "RBENV_ROOT", "RBENV_VERSION", ".ruby-version", false},
    {"nodenv", "NODENV_ROOT", "NODENV_VERSION", ".node-version", false},
};

const size_t shimBytes = 4096, versionBytes = 4096; // what is read of a shim, of a version file

std::string parentOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::vector<std::string> words(const std::string &text, const char *separators) {
    std::vector<std::string> out;
    for (size_t at = text.find_first_not_of(separators); at != std::string::npos;) {
        size_t end = text.find_first_of(separators, at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }
    return out;
}

// A version's name is a folder's: never a path, as the managers refuse them too.
bool plainVersion(const std::string &v) {
    return !v.empty() && v != "." && v != ".." && v.find('/') == std::string::npos;
}

// The versions a version file names: the first word of each line (of the first line alone unless
// many), without comments.
std::vector<std::string> readVersions(const std::string &file, bool many) {
    std::string text;
    readHead(file.c_str(), versionBytes, text);
    std::vector<std::string> out;
    for (const std::string &line : words(text, "\r\n")) {
        std::vector<std::string> w = words(line, " \t");
        if (w.empty() || w[0][0] == '#') continue;
        if (plainVersion(w[0])) out.push_back(w[0]);
        if (!many) break;
    }
    return out;
}

// The program called name on PATH, leaving out the folder of shims: the system's version.
std::string systemProgram(const std::string &name, const std::string &shims,
                          const std::string &here) {
    const char *path = std::getenv("PATH");
    return path ? search(name, path, here, shims) : "";
}

// The value that the shim's text sets for variable ("export NAME=\"VALUE\"").
std::string exported(const std::string &text, const std::string &variable) {
    std::string key = "export " + variable + "=\"";
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = text.find('"', at);
    return end == std::string::npos ? "" : text.substr(at, end - at);
}

// The first of versions whose installation has the program: its path, or "".
std::string firstInstalled(const std::vector<std::string> &versions, const std::string &prefix,
                           const std::string &name, const std::string &shims,
                           const std::string &here, std::string &chosen) {
    for (const std::string &v : versions) {
        std::string candidate =
            v == "system" ? systemProgram(name, shims, here) : prefix + "/" + v + "/bin/" + name;
        if (!candidate.empty() && isExecutable(candidate)) return chosen = v, candidate;
    }
    return "";
}

std::string joined(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &w : v) out += (out.empty() ? "" : ":") + w;
    return out;
}

} // namespace

Shim resolveShim(const std::string &name, const std::string &path, const std::string &here,
                 std::string &interpreter, std::string &how, std::string &why, std::string &which) {
    const std::string shims = parentOf(path);
    if (shims.size() < 6 || shims.compare(shims.size() - 6, 6, "/shims") != 0) return Shim::none;
    std::string text;
    if (!readHead(path.c_str(), shimBytes, text) || text.compare(0, 2, "#!") != 0)
        return Shim::none;
    std::vector<std::string> versions;
    std::string origin, prefix, manager, chosen;
    if (text.find("# asdf-plugin: ") != std::string::npos) {
        manager = "asdf";
        const char *data = std::getenv("ASDF_DATA_DIR");
        std::string root = data && *data == '/' ? absolutePath("/", data) : parentOf(shims);
        const char *home = std::getenv("HOME");
        const char *named = std::getenv("ASDF_DEFAULT_TOOL_VERSIONS_FILENAME");
        std::string file = named && *named && !std::strchr(named, '/') ? named : ".tool-versions";
        // The plugins whose versions have the program, as the shim lists them.
        for (const std::string &line : words(text, "\n")) {
            if (line.compare(0, 15, "# asdf-plugin: ") != 0) continue;
            std::vector<std::string> w = words(line.substr(15), " \t");
            if (w.empty() || !plainVersion(w[0])) continue;
            std::string plugin = w[0], variable = "ASDF_";
            for (char ch : plugin)
                variable += ch == '-' ? '_' : char(std::toupper((unsigned char)ch));
            variable += "_VERSION";
            // The plugin's line of a .tool-versions file: its versions, and the file as origin.
            auto fromFile = [&](const std::string &f) {
                std::string lines;
                if (readHead(f.c_str(), versionBytes, lines))
                    for (const std::string &l : words(lines, "\r\n")) {
                        std::vector<std::string> lw = words(l, " \t");
                        if (lw.size() > 1 && lw[0] == plugin)
                            versions.assign(lw.begin() + 1, lw.end()), origin = f;
                    }
                return !origin.empty();
            };
            if (const char *v = std::getenv(variable.c_str()); v && *v) {
                versions = words(v, " "), origin = variable;
            } else {
                bool found = false;
                for (std::string dir = here; !found; dir = parentOf(dir)) {
                    found = fromFile((dir == "/" ? "" : dir) + "/" + file);
                    if (dir == "/") break;
                }
                if (!found && home && *home == '/') fromFile(std::string(home) + "/" + file);
            }
            for (std::string &v : versions)
                if (!plainVersion(v)) v = "-"; // a path or a reference: nothing installed by name
            prefix = root + "/installs/" + plugin;
            interpreter = firstInstalled(versions, prefix, name, shims, here, chosen);
            if (!interpreter.empty() || !origin.empty()) break;
        }
    } else {
        const Manager *m = nullptr;
        for (const Manager &k : managers)
            if (text.find(std::string("export ") + k.root + "=") != std::string::npos) m = &k;
        if (!m) return Shim::none;
        manager = m->name;
        std::string root = exported(text, m->root);
        // Without "." or "..", which would put it in the system's folders by its name alone.
        root = root.empty() || root[0] != '/' ? parentOf(shims) : absolutePath("/", root);
        if (const char *v = std::getenv(m->version); v && *v) {
            for (const std::string &w : words(v, ":"))
                if (plainVersion(w)) versions.push_back(w);
            origin = m->version;
        } else {
            std::string variable = m->root; // PYENV_ROOT: PYENV_DIR, where the search starts
            const char *start =
                std::getenv((variable.substr(0, variable.size() - 4) + "DIR").c_str());
            std::string dir = start && *start == '/' ? absolutePath("/", start) : here;
            for (;; dir = parentOf(dir)) {
                std::string f = (dir == "/" ? "" : dir) + "/" + m->file;
                struct stat st;
                if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                    versions = readVersions(f, m->many), origin = f;
                    break;
                }
                if (dir == "/") break;
            }
            if (origin.empty()) {
                origin = root + "/version";
                versions = readVersions(origin, m->many);
            }
            if (versions.empty()) versions = {"system"};
        }
        prefix = root + "/versions";
        interpreter = firstInstalled(versions, prefix, name, shims, here, chosen);
    }
    which = manager + " which " + name;
    if (interpreter.empty()) {
        why = name + " on PATH is " + manager + "'s shim " + path + ", and " +
              (versions.empty() ? std::string("no version of it is set")
                                : "the version it asks for, " + joined(versions) +
                                      (origin.empty() ? "" : " (set by " + origin + ")") +
                                      ", has no " + name + " in " + prefix);
        return Shim::refused;
    }
    how = "the " + name + " that " + manager + "'s shim starts: version " + chosen +
          (origin.empty() ? "" : ", set by " + origin);
    return Shim::resolved;
}
