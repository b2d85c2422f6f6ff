// construct-interactor: the judge as the output validator of an interactive problem on a contest
// system, which starts the submission in its own sandbox and connects the two by two pipes:
//   construct-interactor INPUT ANSWER FEEDBACK_DIR [--score-file NAME] [--no-score]
//       [--max-steps N] [--transcript FILE]  < submission's output > submission's input
// or, as a CMS manager (built with CMS_MANAGER, or given --cms), with the input on standard input:
//   construct-interactor [--cms] [--max-steps N] FROM_SUBMISSION TO_SUBMISSION
// INPUT holds one target as the package's input validator takes it (judge/target.h); the
// protocol is construct-judge's, with the same reader, faults and caps. On a contest system: exit
// 42 with the score in FEEDBACK_DIR/NAME (score.txt by default, or score_multiplier.txt; none with
// --no-score) when the construction is accepted, or its point misses the target (score 0), 43 for
// every other verdict; judgemessage.txt and teammessage.txt tell the verdict. As a CMS manager: the
// outcome in [0, 1] on standard output, the message on standard error, exit 0. With --max-steps,
// accepted means within N steps, and the outcome is 1 or 0. Exit 1, with the reason on standard
// error, when it cannot judge.
#include "arguments.h"
#include "exchange.h"
#include "grader.h"
#include "grader_hooks.h"
#include "target.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool cms = false;
std::string feedback; // the feedback folder, with its separator
std::string scoreFile = "score.txt";
bool writeScore = true;
int maxSteps = -1;               // pass-fail: accepted within this many steps; -1 for a score
std::FILE *transcript = nullptr; // "<" and ">" lines of the exchange, for a sample
int fromSubmission = 0, toSubmission = 1; // CMS: the FIFOs, its standard output is the outcome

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

std::string number(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The verdict in words, first what it means for the submission: a staff member reads it at a
// glance, and a score is never mistaken for the verdict marker.
std::string summary(const GraderVerdict &v, bool accepted) {
    std::string steps = std::to_string(v.steps) + (v.steps == 1 ? " step" : " steps");
    switch (v.verdict) {
    case Verdict::accepted: {
        std::string error = number("%.2g", v.error);
        // Pass-fail: within the steps it allows, or not.
        if (!accepted)
            return "wrong answer: the point is at the target (error " + error + "), but after " +
                   steps + ", more than " + std::to_string(maxSteps);
        if (maxSteps >= 0)
            return "accepted: " + steps + " (at most " + std::to_string(maxSteps) + "), error " +
                   error;
        return teamWords(v.verdict, v.line, {number("%.6g", v.score), steps, error});
    }
    case Verdict::missed:
        return teamWords(
            v.verdict, v.line,
            {std::isfinite(v.error) ? number("%.6g", v.error) : "an unknown distance", steps});
    case Verdict::invalid:
        return teamWords(v.verdict, v.line, {std::to_string(v.index), steps});
    default:
        return teamWords(v.verdict, v.line);
    }
}

// Every verdict ends here.
[[noreturn]] void verdict(const GraderVerdict &v) {
    if (transcript) std::fclose(transcript);
    bool hit = v.verdict == Verdict::accepted;
    bool accepted = hit && (maxSteps < 0 || v.steps <= maxSteps);
    std::string words = summary(v, accepted);
    // Scoring: a point off the target is an answer that scores 0, accepted so that no system
    // drops the other cases' scores for it; a broken protocol stays a wrong answer.
    bool scoredZero = maxSteps < 0 && v.verdict == Verdict::missed;
    const std::string wrong = "wrong answer: ";
    if (scoredZero && words.rfind(wrong, 0) == 0) words = "score 0: " + words.substr(wrong.size());
    if (cms) {
        double outcome = !accepted ? 0 : maxSteps >= 0 ? 1 : v.score;
        std::printf("%s\n", number("%.10g", outcome).c_str());
        std::fprintf(stderr, "%s\n", words.c_str());
        std::fflush(stdout);
        std::exit(0);
    }
    // The judge's own line keeps its ten decimals; the success line is the score already said.
    std::string message = words + "\n";
    if (!hit) message += std::string("the judge's verdict: ") + v.line + "\n";
    writeFile("judgemessage.txt", message);
    writeFile("teammessage.txt", words + "\n");
    if ((accepted || scoredZero) && maxSteps < 0 && writeScore)
        writeFile(scoreFile, number("%.10f\n", accepted ? v.score : 0));
    std::exit(accepted || scoredZero ? 42 : 43);
}

void transcribeReplies() {
    const std::string &text = queuedReplies();
    if (transcript)
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            std::fprintf(transcript, "<%s\n", text.substr(at, end - at).c_str());
            at = end + 1;
        }
}

// Writes the replies queued to the submission; false when it no longer reads (EPIPE: its end,
// not the judge's).
bool send() {
    transcribeReplies();
    return sendReplies(toSubmission) == Sent::all;
}

// Before a verdict that answers a message: the replies before it, as far as the pipe takes them,
// so that a submission that reads none never holds up its verdict.
void sendLast() {
    transcribeReplies();
    sendRepliesNow(toSubmission);
}

// The submission has ended its side: a moment's pause first, so that a contest system sees
// the submission's end (a crash, a time limit) before this verdict.
[[noreturn]] void noAnswer(Verdict how) {
    usleep(100000);
    grader_end(how);
}

void heard(const char *text, size_t length) {
    if (transcript) std::fprintf(transcript, ">%.*s\n", int(length), text);
}

void diagnostic(const char *) {} // the judge's notes on degenerate objects are no verdict

std::string readInput(std::FILE *in, const std::string &name) {
    std::string text;
    if (!readTargetText(in, text)) cannotJudge("cannot read " + name + ": " + std::strerror(errno));
    return text;
}

// CMS's sandbox opens the submission's standard input before its output; opened in the same
// order here, neither side waits for the other for ever.
void openFifos(const char *from, const char *to) {
    if ((toSubmission = open(to, O_WRONLY)) < 0)
        cannotJudge(std::string("cannot open ") + to + ": " + std::strerror(errno));
    if ((fromSubmission = open(from, O_RDONLY)) < 0)
        cannotJudge(std::string("cannot open ") + from + ": " + std::strerror(errno));
}

// The command line, as main reads it.
struct Arguments {
    bool cms = false;
    std::string scoreFile = "score.txt";
    bool writeScore = true;
    int maxSteps = -1;
    const char *transcript = nullptr;
    std::vector<const char *> positional; // INPUT ANSWER FEEDBACK_DIR, or FROM TO
};

// Reads argv into a, whose fields hold what the build put in; false for a command line that is
// none of the usage's. The options may stand anywhere among the other words, and "--" ends them.
bool readArguments(int argc, char **argv, Arguments &a) {
    enum { scoreFileOption = 256, noScoreOption, maxStepsOption, transcriptOption, cmsOption };
    const option options[] = {{"score-file", required_argument, nullptr, scoreFileOption},
                              {"no-score", no_argument, nullptr, noScoreOption},
                              {"max-steps", required_argument, nullptr, maxStepsOption},
                              {"transcript", required_argument, nullptr, transcriptOption},
                              {"cms", no_argument, nullptr, cmsOption},
                              {}};
    const char *word;
    for (int c; (c = nextOption(argc, argv, "-:", options, word)) != -1;) {
        const char *v = optarg;
        if (c == 1) {
            a.positional.push_back(v);
        } else if (c == scoreFileOption) {
            if (!v || (std::strcmp(v, "score.txt") && std::strcmp(v, "score_multiplier.txt")))
                return false;
            a.scoreFile = v;
        } else if (c == transcriptOption) {
            if (!v) return false;
            a.transcript = v;
        } else if (c == maxStepsOption) {
            if (!v) return false;
            char *end = nullptr;
            errno = 0;
            long n = std::strtol(v, &end, 10);
            if (errno || *end || end == v || n < 0 || n > INT_MAX) return false;
            a.maxSteps = int(n);
        } else if (c == noScoreOption) {
            a.writeScore = false;
        } else if (c == cmsOption) {
            a.cms = true;
        } else {
            return false;
        }
    }
    a.positional.insert(a.positional.end(), argv + optind, argv + argc);
    return a.positional.size() == (a.cms ? 2u : 3u);
}

[[noreturn]] void usage() {
    cannotJudge("usage: construct-interactor INPUT ANSWER FEEDBACK_DIR [--score-file "
                "score.txt|score_multiplier.txt] [--no-score] [--max-steps N] [--transcript "
                "FILE], or construct-interactor --cms [--max-steps N] FROM TO");
}

} // namespace

void go(double x, double y) {
    startExchange({Verdict::submissionFlood, nullptr, heard, sendLast}, x, y);
    if (!send()) noAnswer(Verdict::submissionNeverRead);
    // Until the submission's output is closed (or broken): its end.
    while (readMessages(fromSubmission) > 0)
        if (!send()) noAnswer(Verdict::submissionClosedInput);
    messagesEnded();
    noAnswer(Verdict::submissionClosedOutput);
}

int main(int argc, char **argv) {
    // The submission may end at any moment: a write then fails with EPIPE, which is its end.
    std::signal(SIGPIPE, SIG_IGN);
    Arguments a;
#ifdef CMS_MANAGER
    a.cms = true;
#endif
#ifdef MAX_STEPS
    a.maxSteps = MAX_STEPS;
#endif
    if (!readArguments(argc, argv, a)) usage();
    cms = a.cms, scoreFile = a.scoreFile, writeScore = a.writeScore, maxSteps = a.maxSteps;
    const char *const *positional = a.positional.data();
    const char *transcriptPath = a.transcript;
    std::string text, name;
    if (cms) {
        text = readInput(stdin, name = "the input on standard input");
        openFifos(positional[0], positional[1]);
    } else {
        name = positional[0];
        std::FILE *f = std::fopen(name.c_str(), "r");
        if (!f) cannotJudge("cannot read " + name + ": " + std::strerror(errno));
        text = readInput(f, name);
        std::fclose(f);
        // The feedback folder may come without its separator (DOMjudge's way).
        feedback = positional[2];
        if (feedback.empty() || feedback.back() != '/') feedback += '/';
    }
    double x, y;
    std::string why = readTarget(text, x, y);
    if (!why.empty()) cannotJudge(name + ": " + why);
    if (transcriptPath && !(transcript = std::fopen(transcriptPath, "w")))
        cannotJudge(std::string("cannot write ") + transcriptPath + ": " + std::strerror(errno));
    // Written now, so that a folder that cannot take the verdict stops the judging first.
    if (!cms) writeFile("judgemessage.txt", "");
    grader_verdict_to(verdict);
    grader_diagnostics_to(diagnostic);
    std::FILE *input = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!input) cannotJudge(std::string("cannot read the target: ") + std::strerror(errno));
    grader_run(input);
    return 1; // go ends every run with a verdict
}
