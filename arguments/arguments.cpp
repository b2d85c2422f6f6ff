// The reader and the usage of the option table; see arguments.h.
#include "arguments.h"
#include "integer.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sstream>

namespace {

// word is --NAME or --NAME=VALUE.
bool wholeName(const char *word, const char *name) {
    size_t n = std::strlen(name);
    return std::strncmp(word, "--", 2) == 0 && std::strncmp(word + 2, name, n) == 0 &&
           (word[2 + n] == '\0' || word[2 + n] == '=');
}

// The next option of argv from optind on: its val, with optarg its value (null where the value is
// missing); 1 for a word that is not an option, in optarg, where optstring starts with "-"; -1 at
// the end of the options, with optind at the first word after them; '?' for a word that is no
// option here, which word then holds. optstring is "+:" or "-:"; see getopt(3).
int nextOption(int argc, char **argv, const char *optstring, const option *options,
               const char *&word) {
    opterr = 0; // the program says what is wrong, in its own words
    int at = optind > 0 ? optind : 1, index = -1;
    int c = getopt_long(argc, argv, optstring, options, &index);
    if (c == -1 || c == 1) return c;
    word = argv[at];
    if (c == ':') { // a value missing at the end: getopt names the option by its val alone
        for (index = 0; options[index].name && options[index].val != optopt;) ++index;
        if (!options[index].name) return '?';
        optarg = nullptr;
        c = optopt;
    }
    if (c == '?' || !wholeName(word, options[index].name)) return '?';
    return c;
}

// Whether value is one of words, '|' between them.
bool oneOf(const char *value, const char *words) {
    size_t n = std::strlen(value);
    for (const char *w = words;; ++w) {
        const char *end = std::strchr(w, '|');
        size_t length = end ? size_t(end - w) : std::strlen(w);
        if (length == n && std::strncmp(w, value, n) == 0) return true;
        if (!end) return false;
        w = end;
    }
}

// Above the characters and 1, which getopt_long returns for other things.
const int firstVal = 256;

// What row's value must be, for a message.
std::string wanted(const OptionRow &row) {
    switch (row.takes) {
    case Takes::nothing:
        return "no value";
    case Takes::integer:
        return std::to_string(row.least) + " to " + std::to_string(row.most);
    case Takes::seconds:
        return "a number of seconds above 0, up to " + std::to_string((long long)mostSeconds);
    case Takes::text:
        return row.value;
    case Takes::choice: {
        std::string words = row.value;
        size_t bar = words.rfind('|');
        if (bar != std::string::npos) words.replace(bar, 1, " or ");
        for (size_t at; (at = words.find('|')) != std::string::npos;) words.replace(at, 1, ", ");
        return words;
    }
    }
    return "";
}

// Takes value (null where none is given) for row into v; false, with why, when row refuses it.
bool take(const OptionRow &row, const char *value, OptionValues &v, std::string &why) {
    int k = int(row.id);
    bool ok = row.takes == Takes::nothing || value;
    if (ok && row.takes == Takes::integer)
        ok = readInteger(value, row.least, row.most, v.integers[k]);
    if (ok && row.takes == Takes::seconds) {
        char *end;
        double s = std::strtod(value, &end);
        ok = *value && !*end && s > 0 && s <= mostSeconds;
        v.reals[k] = s;
    }
    if (ok && row.takes == Takes::choice) ok = oneOf(value, row.value);
    if (!ok) return why = std::string("--") + row.name + " takes " + wanted(row), false;
    v.given[k] = true;
    if (!row.repeats) v.words[k].clear();
    if (value) v.words[k].push_back(value);
    return true;
}

} // namespace

bool readOptions(int argc, char **argv, unsigned program, Layout layout, OptionValues &values,
                 std::vector<const char *> &words, int &rest, std::string &why) {
    option options[OptionValues::count + 1] = {};
    int n = 0;
    for (const OptionRow &row : optionTable) {
        if (!(row.programs & program)) continue;
        if (row.fallback && !take(row, row.fallback, values, why))
            return why = "the default of " + why, false;
        options[n++] = {row.name, row.takes == Takes::nothing ? no_argument : required_argument,
                        nullptr, firstVal + int(row.id)};
    }
    optind = 0; // getopt starts afresh, whatever an earlier reading left
    const char *word = nullptr;
    for (int c; (c = nextOption(argc, argv, layout == Layout::leading ? "+:" : "-:", options,
                                word)) != -1;) {
        if (c == '?') return why = std::string("unknown option ") + word, false;
        if (c == 1) {
            words.push_back(optarg);
            continue;
        }
        const OptionRow &row = optionTable[c - firstVal];
        if (!take(row, optarg, values, why)) return false;
        if (row.id == OptionId::help) break;
    }
    rest = optind;
    return true;
}

void printUsage(std::FILE *out, unsigned program, const char *head) {
    std::fputs(head, out);
    const size_t column = 21, width = 79; // where an option's lines begin, and where they end
    for (const OptionRow &row : optionTable) {
        if (!(row.programs & program)) continue;
        std::string line = std::string("  --") + row.name;
        if (row.value) line += std::string(" ") + row.value;
        if (line.size() + 2 > column) { // its lines begin on the next line
            std::fprintf(out, "%s\n", line.c_str());
            line.clear();
        }
        line.resize(column, ' ');
        // Word by word, as many on a line as fit; the default is one word.
        std::vector<std::string> words;
        std::istringstream help(row.help);
        for (std::string w; help >> w;) words.push_back(w);
        if (row.fallback) words.push_back(std::string("(default ") + row.fallback + ")");
        for (size_t k = 0; k < words.size(); ++k) {
            if (k > 0 && line.size() + 1 + words[k].size() > width) {
                std::fprintf(out, "%s\n", line.c_str());
                line.assign(column, ' ');
            } else if (k > 0) {
                line += ' ';
            }
            line += words[k];
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}
