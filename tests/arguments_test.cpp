// Command lines: the one reader of integers, the option table's reader and usage, and the three
// programs that read their options from it, each with its own messages and status.
#include "arguments.h"
#include "child.h"
#include "integer.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Two faults compete in a long number with a bad character, and the bounds decide. The largest
// magnitude here is 2147483648, so "2147483648x" gets past its digits and fails at the x, while
// "99999999999x" passes that magnitude at its tenth digit and is out of range before the x is
// seen. The same digits without the x are out of range only because the positive bound is one
// lower.
TEST(Integer, TheFirstFaultFromTheLeftIsTheAnswer) {
    const long long least = INT32_MIN, most = INT32_MAX;
    struct Case {
        std::string text;
        IntegerFault fault;
        // Compared only where fault is none; the 0 in the other rows is a filler.
        long long value;
    } cases[] = {
        {"0", IntegerFault::none, 0},
        {"-0", IntegerFault::none, 0},
        {"0007", IntegerFault::none, 7},
        {"2147483647", IntegerFault::none, 2147483647},
        {"-2147483648", IntegerFault::none, -2147483648LL},
        {"2147483648", IntegerFault::outOfRange, 0},
        {"-2147483649", IntegerFault::outOfRange, 0},
        // A digit past every bound's magnitude is the fault, before what follows it.
        {"99999999999x", IntegerFault::outOfRange, 0},
        {"2147483648x", IntegerFault::notInteger, 0},
        {std::string(400, '9'), IntegerFault::outOfRange, 0},
        {std::string(400, '0') + "12", IntegerFault::none, 12},
        {"", IntegerFault::notInteger, 0},
        {"-", IntegerFault::notInteger, 0},
        {"+1", IntegerFault::notInteger, 0},
        {" 1", IntegerFault::notInteger, 0},
        {"1 ", IntegerFault::notInteger, 0},
        {"0x10", IntegerFault::notInteger, 0},
        {"1e3", IntegerFault::notInteger, 0},
    };
    for (const Case &c : cases) {
        // No row expects -1, so a value written in spite of a fault would show here.
        long long v = -1;
        // The text goes in as pointer and length, so the empty row is a length of 0 and not a
        // missing string.
        EXPECT_EQ(readInteger(c.text.data(), c.text.size(), least, most, v), c.fault) << c.text;
        EXPECT_EQ(v, c.fault == IntegerFault::none ? c.value : -1) << c.text; // else untouched
    }
    // Bounds of every width, and of one sign.
    long long v = 0;
    // The magnitude of LLONG_MIN, 9223372036854775808, has no positive long long, so digits
    // gathered as a positive long long would overflow on a number that has to be accepted. One
    // further out on either side must be refused.
    EXPECT_TRUE(readInteger("9223372036854775807", LLONG_MIN, LLONG_MAX, v));
    EXPECT_EQ(v, LLONG_MAX);
    EXPECT_TRUE(readInteger("-9223372036854775808", LLONG_MIN, LLONG_MAX, v));
    EXPECT_EQ(v, LLONG_MIN);
    EXPECT_FALSE(readInteger("9223372036854775808", LLONG_MIN, LLONG_MAX, v));
    EXPECT_FALSE(readInteger("-9223372036854775809", LLONG_MIN, LLONG_MAX, v));
    // One below the least, one of the wrong sign and one above the most, for bounds that are both
    // positive.
    for (const char *out : {"0", "-5", "86401"}) EXPECT_FALSE(readInteger(out, 1LL, 86400LL, v));
    // A null pointer has to be refused, not read. The cast gives the argument the character
    // pointer type that a bare nullptr lacks.
    EXPECT_FALSE(readInteger(static_cast<const char *>(nullptr), 1LL, 9LL, v));
    // Checked while compiling, so statesNumber must stay usable in constant expressions. A number
    // counts only when whole: 64 is stated, 6 is not although it is the first digit of 64, and a
    // text without digits does not state 0.
    static_assert(statesNumber("NOT OK: flood: more than 64 MiB", 64), "");
    static_assert(!statesNumber("NOT OK: flood: more than 64 MiB", 6), "");
    static_assert(!statesNumber("no number", 0), "");
}

// Every default of every program passes its own row's rule, and the usage states it.
TEST(Options, EachProgramsDefaultsTakeAndItsUsageListsItsOwnRows) {
    // The programs are bits: a row's programs field is a mask, and one row can belong to several
    // of them.
    for (unsigned program : {forJudge, forInteractor, forEvaluate}) {
        SCOPED_TRACE(program);
        char name[] = "program";
        char *argv[] = {name, nullptr};
        OptionValues v;
        std::vector<const char *> words;
        // Starts at a value that is no index, so that the 1 expected below must have been set by
        // readOptions; with argc 1 it means that no words are left.
        int rest = -1;
        std::string why;
        ASSERT_TRUE(readOptions(1, argv, program, Layout::anywhere, v, words, rest, why)) << why;
        EXPECT_EQ(rest, 1);
        std::FILE *f = std::tmpfile();
        printUsage(f, program, "head\n");
        std::string usage = readAll(f);
        // rfind from position 0 can match only at the start, so this asks whether the usage begins
        // with the head.
        EXPECT_EQ(usage.rfind("head\n", 0), 0u);
        std::istringstream lines(usage);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
        for (const OptionRow &row : optionTable) {
            // The two spaces before and the one after keep an option from being found inside a
            // longer name or in running text.
            std::string option = std::string("  --") + row.name + " ";
            // The search goes by name alone, so a name shared by two rows is found for a program
            // that owns just one of them; hence the exception below.
            bool mine = row.programs & program, listed = usage.find(option) != std::string::npos;
            // --wall-seconds is two rows, construct-judge's and evaluate's.
            if (!mine && std::string(row.name) == "wall-seconds") continue;
            EXPECT_EQ(listed, mine) << row.name;
            // Nothing was given on the command line, so a value can be there only from the row's
            // fallback; a row with a null fallback must read as absent.
            EXPECT_EQ(v.has(row.id), mine && row.fallback) << row.name;
            if (mine && row.fallback) {
                EXPECT_NE(usage.find(std::string("(default ") + row.fallback + ")"),
                          std::string::npos)
                    << row.name;
            }
        }
    }
}

// A command line read, with the words that its values point into.
struct Read {
    std::vector<std::string> args;
    bool ok = false;
    std::string why;
    OptionValues values;
    std::vector<std::string> words;
    int rest = -1;
};

// Fills the caller's Read in place, because the values point into its args and must outlive this
// call. The program's name goes in at index 0, so rest counts one more than a position in the args
// passed.
void read(Read &r, unsigned program, Layout layout, const std::vector<std::string> &args) {
    r.args = args;
    r.args.insert(r.args.begin(), "program");
    std::vector<char *> argv;
    // Taken only after the insert above, which may move the strings and would leave earlier
    // pointers dangling.
    for (std::string &a : r.args) argv.push_back(&a[0]);
    // Ends argv as main's is ended; it is not part of the count passed below.
    argv.push_back(nullptr);
    std::vector<const char *> words;
    r.ok = readOptions(int(r.args.size()), argv.data(), program, layout, r.values, words, r.rest,
                       r.why);
    // Copied into strings so that tests compare the text and not the pointers.
    for (const char *w : words) r.words.push_back(w);
}

TEST(Options, EachValueIsCheckedByItsRowAndEachNameGoesWhole) {
    struct Case {
        unsigned program;
        std::vector<std::string> args;
        std::string why; // "" for a command line that reads
    } cases[] = {
        {forJudge, {"--tasks", "4096", "p"}, ""},
        {forJudge, {"--tasks", "4097", "p"}, "--tasks takes 1 to 4096"},
        {forJudge, {"--tasks", " 5", "p"}, "--tasks takes 1 to 4096"},
        {forJudge, {"p", "--tasks"}, ""}, // the program's
        {forJudge, {"--tasks"}, "--tasks takes 1 to 4096"},
        {forJudge, {"--task", "5", "p"}, "unknown option --task"},
        {forJudge, {"--wall-seconds=1e6", "p"}, ""},
        {forJudge,
         {"--wall-seconds=0", "p"},
         "--wall-seconds takes a number of seconds above 0, up to 1000000"},
        {forJudge,
         {"--wall-seconds", "nan", "p"},
         "--wall-seconds takes a number of seconds above 0, up to 1000000"},
        {forJudge,
         {"--wall-seconds", "", "p"},
         "--wall-seconds takes a number of seconds above 0, up to 1000000"},
        {forJudge, {"--trace"}, "--trace takes FILE"},
        {forJudge, {"--max-steps", "5", "p"}, "unknown option --max-steps"}, // the interactor's
        {forJudge, {"-h", "p"}, "unknown option -h"},
        {forInteractor, {"--score-file", "score.txt"}, ""},
        {forInteractor,
         {"--score-file", "score"},
         "--score-file takes score.txt or score_multiplier.txt"},
        {forInteractor, {"--max-steps", "-1"}, "--max-steps takes 0 to 2147483647"},
        {forInteractor, {"--no-score=yes"}, "unknown option --no-score=yes"},
        {forEvaluate, {"--wall-seconds", "61.5", "f"}, ""},
        {forEvaluate, {"--cpu-seconds", "5", "f"}, "unknown option --cpu-seconds"},
    };
    for (const Case &c : cases) {
        // The judge's options stop at the first other word, since the rest is the command line of
        // the program it runs: {"p", "--tasks"} reads well, whereas "--tasks" alone lacks its
        // value. The other two programs take options between their words.
        Layout layout = c.program == forJudge ? Layout::leading : Layout::anywhere;
        Read r;
        read(r, c.program, layout, c.args);
        EXPECT_EQ(r.ok, c.why.empty()) << c.args[0] << " " << r.why;
        // Also holds for the rows that read: their why must stay empty.
        EXPECT_EQ(r.why, c.why) << c.args[0];
    }
}

TEST(Options, TheLastValueCountsButRepeatedOptionsKeepEveryOne) {
    Read r;
    read(r, forJudge, Layout::leading,
         {"--tasks", "5", "--allow-read", "a", "--tasks=6", "--allow-read=b", "--no-box", "p",
          "--tasks", "7"});
    ASSERT_TRUE(r.ok) << r.why;
    // The 5 is replaced by the later 6; the 7 comes after "p" and so is not the judge's.
    EXPECT_EQ(r.values.integer(OptionId::tasks), 6);
    EXPECT_EQ(r.values.integer(OptionId::cpuSeconds), 10); // its default
    // An assertion that stops the test, because the next line reads the second element.
    ASSERT_EQ(r.values.texts(OptionId::allowRead).size(), 2u);
    EXPECT_STREQ(r.values.texts(OptionId::allowRead)[1], "b");
    EXPECT_TRUE(r.values.has(OptionId::noBox));
    EXPECT_FALSE(r.values.has(OptionId::noLimits));
    // Counted with the program's name at 0: "--tasks" is 1, "5" is 2, and so on to "--no-box" at 7
    // and "p" at 8.
    EXPECT_EQ(r.rest, 8); // "p" and what follows are the program's
}

TEST(Options, AnywhereTheOtherWordsComeInOrderAndOnlyTwoDashesEndTheOptions) {
    Read r;
    read(r, forInteractor, Layout::anywhere,
         {"in", "--no-score", "ans", "--max-steps", "9", "fb", "--", "--cms"});
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.words, (std::vector<std::string>{"in", "ans", "fb"}));
    EXPECT_EQ(r.values.integer(OptionId::maxSteps), 9);
    // Not given on this command line, so this is the row's default.
    EXPECT_STREQ(r.values.text(OptionId::scoreFile), "score.txt");
    EXPECT_FALSE(r.values.has(OptionId::cms));
    // With the program's name at 0, "--" is 7 and "--cms" is 8: rest points past the dashes, and
    // what follows is neither read as an option nor added to words.
    EXPECT_EQ(r.rest, 8); // at "--cms", a word after the options
    // --help ends the reading, whatever follows it.
    Read help;
    // "--bogus" would make the reading fail if it were reached.
    read(help, forEvaluate, Layout::anywhere, {"f", "--help", "--bogus"});
    EXPECT_TRUE(help.ok);
    EXPECT_TRUE(help.values.has(OptionId::help));
}

// Each program: --help is its usage on standard output with status 0; a command line that is
// none of its usage's gets a line that says why and the usage on standard error, and its own
// status (the interactor's is a judge error, never 42 or 43).
TEST(Options, EachProgramAnswersHelpAndABadCommandLineInItsOwnWords) {
    const std::string in = testing::TempDir() + "arguments-5-7.in";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a program opens it.
    std::ofstream(in) << "5 7\n";
    struct Case {
        // The first is the path that is run, the second the name that the program gives itself in
        // its messages and usage.
        std::string program, name;
        int status;
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {JUDGE_PATH, "construct-judge", 2, {"--bogus", "p"}, "unknown option --bogus"},
        {JUDGE_PATH,
         "construct-judge",
         2,
         {"--memory-mib", "0", "p"},
         "--memory-mib takes 1 to 1048576"},
        {JUDGE_PATH,
         "construct-judge",
         2,
         {"--pass-env", "A=B", "p"},
         "--pass-env takes a variable's name"},
        {INTERACTOR_PATH,
         "construct-interactor",
         1,
         {in, "a", "f", "--max-step", "4"},
         "unknown option --max-step"},
        {INTERACTOR_PATH,
         "construct-interactor",
         1,
         {in, "a"},
         "INPUT, ANSWER and FEEDBACK_DIR are wanted, not 2 words"},
        {INTERACTOR_PATH,
         "construct-interactor",
         1,
         {"--cms", in, "a", "f"},
         "FROM and TO are wanted, not 3 words"},
        {EVALUATE_PATH, "evaluate", 2, {in, "--bogus"}, "unknown option --bogus"},
        {EVALUATE_PATH, "evaluate", 2, {in, in}, "one FILE of targets, not also " + in},
        {EVALUATE_PATH, "evaluate", 2, {"--", "p"}, "no FILE of targets given"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " " + c.args[0]);
        Outcome help = runProgram(c.program, "", {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: " + c.name, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        Outcome bad = runProgram(c.program, "5 7\n", c.args);
        EXPECT_EQ(bad.status, c.status);
        EXPECT_EQ(bad.out, "");
        // Anchored at the start: the reason must be the first line, with the usage directly after
        // it and nothing between.
        EXPECT_EQ(bad.err.rfind(c.name + ": " + c.why + "\nusage: " + c.name, 0), 0u) << bad.err;
        // From the --help row to its end, the usage on standard error must match what --help
        // printed. If that row were missing, find would give npos and substr would throw, which
        // also fails the test.
        EXPECT_NE(bad.err.find(help.out.substr(help.out.find("  --help"))), std::string::npos);
    }
}

} // namespace
