#include "arguments.h"

#include <cstring>

namespace {

// word is --NAME or --NAME=VALUE.
bool wholeName(const char *word, const char *name) {
    size_t n = std::strlen(name);
    return std::strncmp(word, "--", 2) == 0 && std::strncmp(word + 2, name, n) == 0 &&
           (word[2 + n] == '\0' || word[2 + n] == '=');
}

} // namespace

int nextOption(int argc, char **argv, const char *optstring, const option *options,
               const char *&word) {
    opterr = 0; // the program says what is wrong, in its own words
    int at = optind, index = -1;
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
