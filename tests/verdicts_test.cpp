// The table of verdicts: the table under "## Output" in docs/judge.md and the trace's verdict
// record in docs/tools.md name exactly the verdicts of the code, and every verdict line, as the
// programs fill it in, reads back as its own entry and no other. The record table of
// docs/tools.md names exactly the trace's records.
#include "trace_records.h"
#include "verdicts.h"

#include <cfloat>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A page of the docs, whole.
std::string page(const char *path) {
    std::ifstream in(std::string(SOURCE_DIR "/") + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first cell of each row of the first table after the line after (a heading, or the table's
// own first row), without its backquotes.
std::set<std::string> firstCells(const std::string &text, const std::string &after) {
    std::set<std::string> cells;
    size_t at = text.find("\n" + after + "\n");
    if (at == std::string::npos) return cells;
    std::istringstream in(text.substr(at + after.size() + 2));
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        size_t end = line.find("` |");
        if (line.rfind("| `", 0) == 0 && end != std::string::npos)
            cells.insert(line.substr(3, end - 3));
    }
    return cells;
}

TEST(Verdicts, TheDocumentedTableNamesEveryVerdictOfTheCodeAndNoOther) {
    std::string judge = page("docs/judge.md"), tools = page("docs/tools.md");
    ASSERT_FALSE(judge.empty());
    ASSERT_FALSE(tools.empty());
    std::set<std::string> documented = firstCells(judge, "## Output"), coded;
    for (const VerdictEntry &e : verdicts) coded.insert(e.line);
    for (const std::string &line : coded)
        EXPECT_TRUE(documented.count(line)) << "not in docs/judge.md's table: " << line;
    for (const std::string &line : documented)
        EXPECT_TRUE(coded.count(line)) << "in docs/judge.md's table, not in the code: " << line;
    // The trace's verdict record names every word a verdict is traced as.
    size_t record = tools.find("| `verdict I X Y E S SCORE V` |");
    ASSERT_NE(record, std::string::npos);
    std::string row = tools.substr(record, tools.find('\n', record) - record);
    for (const VerdictEntry &e : verdicts)
        EXPECT_NE(row.find(std::string("`") + e.trace + "`"), std::string::npos) << e.trace;
}

TEST(Records, TheDocumentedTableNamesEveryRecordOfTheCodeAndNoOther) {
    std::set<std::string> documented = firstCells(page("docs/tools.md"), "| Record | Fields |"),
                          coded;
    for (const RecordEntry &e : records) coded.insert(e.documented);
    EXPECT_EQ(documented, coded);
}

// A value for each place-holder, as a program fills it in.
std::vector<std::string> valuesFor(const char *pattern) {
    std::vector<std::string> values;
    for (const char *p = std::strchr(pattern, '<'); p; p = std::strchr(p + 1, '<')) {
        std::string name(p + 1, std::strchr(p, '>'));
        if (name == "score" || name == "error")
            values.push_back(tenDecimals(0.25));
        else if (name == "s")
            values.push_back(shortNumber(1.5));
        else if (name == "what")
            values.push_back("an unknown word in \"(jump) 1 s\"");
        else if (name == "name")
            values.push_back("Killed (by the kernel)");
        else
            values.push_back("-17");
    }
    return values;
}

TEST(Verdicts, EveryLineReadsBackAsItsOwnEntry) {
    for (const VerdictEntry &e : verdicts) {
        std::vector<std::string> values = valuesFor(e.line), read;
        std::string line = verdictLine(e.verdict, values);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('<'), std::string::npos);
        EXPECT_EQ(verdictOfLine(line, read), &e);
        EXPECT_EQ(read, values);
        bool ours = line.rfind("NOT OK: ", 0) == 0;
        if (ours) {
            EXPECT_EQ(teamWords(e.verdict, line), "wrong answer: " + line.substr(8));
        }
        EXPECT_EQ(e.team == nullptr, ours);
    }
    // The longest line: the widest step count and DBL_MAX's every digit.
    std::string longest = verdictLine(Verdict::missed, {"2147483647", tenDecimals(DBL_MAX)});
    std::vector<std::string> read;
    EXPECT_EQ(longest.size(), sizeof "NOT OK with 2147483647 steps and error ." + 309 + 10 - 1);
    EXPECT_EQ(verdictOfLine(longest, read), &entryOf(Verdict::missed));
    EXPECT_EQ(verdictOfLine(verdictLine(Verdict::missed, {"3", "inf"}), read),
              &entryOf(Verdict::missed));
    for (const char *none :
         {"", "5", "5 1.0 2", "NOT OK with 5 steps and error ", "NOT OK with x steps and error 1",
          "NOT OK: limit: more than 12 steps", "NOT OK: stopped by signal -",
          "NOT OK: stopped by signal 9 ", "NOT OK: time limit: no answer within 1 s;",
          "Index not OK\n", "NOT OK: no answer: the strategy was killed by signal 9 ()"})
        EXPECT_EQ(verdictOfLine(none, read), nullptr) << none;
}

} // namespace
