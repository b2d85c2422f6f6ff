// construct-interactor: the judge as the output validator of an interactive problem on a contest
// system, which starts the submission in its own sandbox and connects the two by two pipes:
//   construct-interactor INPUT ANSWER FEEDBACK_DIR [--score-file NAME] [--transcript FILE]
//       < submission's output > submission's input
// The target is read from INPUT as construct reads standard input; the protocol is construct-
// judge's, on this program's standard input and output, with the same reader, faults and caps.
// Exit 42 with the score in FEEDBACK_DIR/NAME (score.txt by default, or score_multiplier.txt)
// when the construction is accepted, 43 for every other verdict; 1 (with the reason on standard
// error) when it cannot judge. judgemessage.txt and teammessage.txt tell the verdict.
#include "grader.h"
#include "grader_hooks.h"
#include "protocol.h"
#include "session.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const long long outputFlood = 64LL << 20; // bytes of messages that end the run

std::string feedback; // the feedback folder, with its separator
std::string scoreFile = "score.txt";
std::FILE *transcript = nullptr; // "<" and ">" lines of the exchange, for a sample
LineReader reader;
long long outputTotal = 0;
int relayed = 0; // intersections

[[noreturn]] void cannotJudge(const std::string &why) {
    std::fprintf(stderr, "construct-interactor: %s\n", why.c_str());
    std::exit(1);
}

void writeFile(const std::string &name, const std::string &text) {
    std::string path = feedback + name;
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0)
        cannotJudge("cannot write " + path + ": " + std::strerror(errno));
}

// The team's short verdict, from the judge's line.
std::string forTheTeam(const GraderVerdict &v) {
    std::string kind = v.kind;
    if (kind == "accepted") return "accepted";
    if (kind == "missed") return "wrong answer: the submitted point is not at the target";
    if (kind == "invalid") return "wrong answer: an index names no point";
    if (kind == "broken") return "wrong answer: a line that is not a message";
    if (kind == "no-answer") return "wrong answer: no answer";
    if (kind == "flood") return "wrong answer: too much output";
    return "wrong answer: " + std::string(v.line);
}

// Every verdict ends here: feedback for the staff and the team, the score of an accepted one.
[[noreturn]] void verdict(const GraderVerdict &v) {
    if (transcript) std::fclose(transcript);
    char details[160];
    std::snprintf(details, sizeof details, "steps %d\nerror %.10g\n", v.steps, std::fabs(v.error));
    writeFile("judgemessage.txt", std::string(v.line) + "\n" + details);
    writeFile("teammessage.txt", forTheTeam(v) + "\n");
    bool accepted = std::strcmp(v.kind, "accepted") == 0;
    if (accepted) {
        char score[32];
        std::snprintf(score, sizeof score, "%.10f\n", v.score);
        writeFile(scoreFile, score);
    }
    std::exit(accepted ? 42 : 43);
}

[[noreturn]] void broken(Broken why, long long message, const std::string &line) {
    grader_end("broken", ("NOT OK: protocol broken at message " + std::to_string(message) + ": " +
                          describe(why) + " in " + quoteLine(line.data(), line.size()))
                             .c_str());
}

// Writes to the submission; false when it no longer reads (EPIPE: its end, not the judge's).
bool send(const std::string &text) {
    if (transcript)
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::fprintf(transcript, "<%s\n", text.substr(at, end - at).c_str());
            at = end + 1;
        }
    for (size_t at = 0; at < text.size();) {
        ssize_t n = write(1, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// The submission has ended its side: a moment's pause first, so that a contest system sees
// the submission's end (a crash, a time limit) before this verdict.
[[noreturn]] void noAnswer(const char *how) {
    usleep(100000);
    grader_end("no-answer", (std::string("NOT OK: no answer: ") + how).c_str());
}

std::string replies;

void take(const char *text, size_t length) {
    if (transcript) std::fprintf(transcript, ">%.*s\n", int(length), text);
    Taken t = takeMessage(text, length, replies, relayed);
    if (t.fault != Broken::none) broken(t.fault, reader.lines(), std::string(text, length));
    if (t.limit)
        grader_end("limit",
                   ("NOT OK: limit: more than " + std::to_string(stepLimit) + " steps").c_str());
    if (t.done) done(t.index);
}

// A fault of the reader, in the line it has begun (with the NUL byte that stopped it).
[[noreturn]] void brokenPartial(Broken why) {
    std::string line = reader.partial();
    if (why == Broken::nulByte) line += '\0';
    broken(why, reader.lines() + 1, line);
}

void diagnostic(const char *) {} // the judge's notes on degenerate objects are no verdict

} // namespace

void go(double x, double y) {
    char target[96];
    std::snprintf(target, sizeof target, "%.17g %.17g\n", x, y);
    if (!send(target)) noAnswer("the submission closed its input before it read the target");
    char buf[65536];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the submission's output is closed (or broken): its end
        if ((outputTotal += n) > outputFlood)
            grader_end("flood", "NOT OK: flood: more than 64 MiB of the submission's output");
        Broken why = reader.feed(buf, size_t(n), take);
        if (why != Broken::none) brokenPartial(why);
        if (!replies.empty() && !send(replies))
            noAnswer("the submission closed its input without done");
        replies.clear();
    }
    if (reader.finish() != Broken::none) brokenPartial(reader.finish());
    noAnswer("the submission closed its output without done");
}

int main(int argc, char **argv) {
    // The submission may end at any moment: a write then fails with EPIPE, which is its end.
    std::signal(SIGPIPE, SIG_IGN);
    const char *positional[3] = {};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--score-file" || a == "--transcript") && i + 1 < argc) {
            std::string value = argv[++i];
            if (a == "--score-file") {
                if (value != "score.txt" && value != "score_multiplier.txt")
                    cannotJudge("--score-file takes score.txt or score_multiplier.txt");
                scoreFile = value;
            } else if (!(transcript = std::fopen(value.c_str(), "w"))) {
                cannotJudge("cannot write " + value + ": " + std::strerror(errno));
            }
        } else if (count < 3) {
            positional[count++] = argv[i];
        } // further arguments are the contest system's flags for other validators
    }
    if (count < 3)
        cannotJudge("usage: construct-interactor INPUT ANSWER FEEDBACK_DIR [--score-file "
                    "score.txt|score_multiplier.txt] [--transcript FILE]");
    // The feedback folder may come without its separator (DOMjudge's way).
    feedback = positional[2];
    if (feedback.empty() || feedback.back() != '/') feedback += '/';
    std::FILE *input = std::fopen(positional[0], "r");
    if (!input)
        cannotJudge(std::string("cannot read ") + positional[0] + ": " + std::strerror(errno));
    // Written now, so that a folder that cannot take the verdict stops the judging first.
    writeFile("judgemessage.txt", "");
    grader_verdict_to(verdict);
    grader_diagnostics_to(diagnostic);
    grader_run(input);
    return 1; // go ends every run with a verdict
}
