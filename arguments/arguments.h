// Reading a command line with getopt_long, as every program here does, under two rules of their
// own: an option is known by its whole name only, so that an option added later never changes
// what a command line meant; and an option whose value is missing comes back with a null value,
// so that the program says what the value should be.
#pragma once

#include <getopt.h>

// The next option of argv from optind on: its val, with optarg its value (null where the value is
// missing); 1 for a word that is not an option, in optarg, where optstring starts with "-"; -1 at
// the end of the options, with optind at the first word after them; '?' for a word that is no
// option here, which word then holds. optstring is "+:" (the options end at the first word that
// is not one) or "-:" (such words come in order, and only "--" ends the options); see getopt(3).
int nextOption(int argc, char **argv, const char *optstring, const option *options,
               const char *&word);
