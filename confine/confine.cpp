#include "confine.h"

const char *const optionHelp =
    "  --wall-seconds S   end a strategy that has not answered after S seconds "
    "(default 10)\n"
    "  --trace FILE       write the construction's records to FILE\n";

const char *confinementOption(Confinement &, const char *, const char *, int &) {
    return "unknown option";
}

bool confine(const Confinement &, int) { return true; }

std::string limitThatStopped(const Confinement &, int, double, long long) { return ""; }
