// construct-interactor: the judge as the output validator of an interactive problem on a contest
// system, which starts the submission in its own sandbox and connects the two by two pipes:
//   construct-interactor INPUT ANSWER FEEDBACK_DIR [OPTION...] < submission's output > its input
// or, as a CMS manager (built with CMS_MANAGER, or given --cms), with the input on standard input:
//   construct-interactor --cms [OPTION...] FROM_SUBMISSION TO_SUBMISSION
// (its options, from the option table of arguments.h: --help lists them). INPUT holds one target
// as the package's input validator takes it (judge/target.h); the protocol is construct-judge's,
// with the same reader, faults and caps. On a contest system: exit 42 with the score in
// FEEDBACK_DIR/NAME (--score-file; none with --no-score) when the construction is accepted, or
// when its point misses the target (score 0), 43 for every other verdict; judgemessage.txt and
// teammessage.txt tell the verdict. As a CMS manager: the outcome in [0, 1] on standard output,
// the message on standard error, exit 0. With --max-steps, accepted means within N steps, and the
// outcome is 1 or 0. Exit 1, with the reason on standard error, when it cannot judge (a command
// line that is none of the usage's too); 0 after --help, with the usage on standard output.
#include "arguments.h"
#include "exchange.h"
#include "grader.h"
#include "grader_hooks.h"
#include "target.h"

#include <cerrno>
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
std::string feedback;            // the feedback folder, with its separator
const char *scoreFile = nullptr; // in the feedback folder
bool writeScore = false;
int maxSteps = -1;               // pass-fail: accepted within this many steps; -1 for a score
std::FILE *transcript = nullptr; // "<" and ">" lines of the exchange, for a sample
int fromSubmission = 0, toSubmission = 1; // CMS: the FIFOs, its standard output is the outcome

// The status that tells the contest system that nothing was judged: neither 42 nor 43.
const int judgeError = 1;

[[noreturn]] void cannotJudge(const std::string &why) {
    std::fprintf(stderr, "construct-interactor: %s\n", why.c_str());
    std::exit(judgeError);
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
        std::string error = number("%.2g", v.error), most = std::to_string(maxSteps);
        // Pass-fail: within the steps it allows, or not.
        if (!accepted) return fillPattern(teamBeyondSteps, {error, steps, most});
        if (maxSteps >= 0) return fillPattern(teamWithinSteps, {steps, most, error});
        return teamWords(v.verdict, v.line, {number("%.6g", v.score), steps, error});
    }
    case Verdict::missed:
        return teamWords(
            v.verdict, v.line,
            {std::isfinite(v.error) ? number("%.6g", v.error) : "an unknown distance", steps});
    case Verdict::invalid:
        return teamWords(v.verdict, v.line, {std::to_string(v.index), steps});
    // The team's words are what the line says.
    case Verdict::broken:
    case Verdict::timeLimit:
    case Verdict::silence:
    case Verdict::exited:
    case Verdict::killed:
    case Verdict::closedOutput:
    case Verdict::floodOutput:
    case Verdict::floodError:
    case Verdict::cpuLimit:
    case Verdict::memoryLimit:
    case Verdict::fileLimit:
    case Verdict::taskLimit:
    case Verdict::processLimit:
    case Verdict::stepLimit:
    case Verdict::judgeMemory:
    case Verdict::stopped:
    case Verdict::refused:
    case Verdict::submissionFlood:
    case Verdict::submissionClosedOutput:
    case Verdict::submissionClosedInput:
    case Verdict::submissionNeverRead:
    case Verdict::count: // no verdict
        break;
    }
    return teamWords(v.verdict, v.line);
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
struct InteractorOptions {
    bool help = false;
    bool cms = false;
    const char *scoreFile = nullptr;
    bool writeScore = false;
    int maxSteps = -1;
    const char *transcript = nullptr;
    std::vector<const char *> positional; // INPUT ANSWER FEEDBACK_DIR, or FROM TO
};

const char *const usageHead =
    "usage: construct-interactor INPUT ANSWER FEEDBACK_DIR [OPTION...]\n"
    "           < the submission's output > the submission's input\n"
    "       construct-interactor --cms [OPTION...] FROM TO < INPUT\n"
    "Judges a submission that speaks the line protocol: as a contest system's output\n"
    "validator (exit 42 accepted, 43 not, the verdict in FEEDBACK_DIR), or as CMS's\n"
    "manager (the outcome in [0, 1] on standard output). The options may stand\n"
    "anywhere.\n";

// Reads argv into o; the build's settings (CMS_MANAGER, MAX_STEPS) stand where the command line
// says nothing. True at --help, with o.help set; false, with why, for a command line that is none
// of the usage's.
bool readInteractorOptions(int argc, char **argv, InteractorOptions &o, std::string &why) {
    OptionValues v;
    int rest = 0;
    if (!readOptions(argc, argv, forInteractor, Layout::anywhere, v, o.positional, rest, why))
        return false;
    if (v.has(OptionId::help)) return o.help = true, true;
    o.positional.insert(o.positional.end(), argv + rest, argv + argc);
#ifdef CMS_MANAGER
    o.cms = true;
#endif
#ifdef MAX_STEPS
    o.maxSteps = MAX_STEPS;
#endif
    o.cms = o.cms || v.has(OptionId::cms);
    o.scoreFile = v.text(OptionId::scoreFile);
    o.writeScore = !v.has(OptionId::noScore);
    if (v.has(OptionId::maxSteps)) o.maxSteps = int(v.integer(OptionId::maxSteps));
    o.transcript = v.text(OptionId::transcript);
    size_t wanted = o.cms ? 2 : 3;
    if (o.positional.size() != wanted)
        return why = std::string(o.cms ? "FROM and TO" : "INPUT, ANSWER and FEEDBACK_DIR") +
                     " are wanted, not " + std::to_string(o.positional.size()) + " words",
               false;
    return true;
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
    InteractorOptions a;
    std::string why;
    if (!readInteractorOptions(argc, argv, a, why)) {
        std::fprintf(stderr, "construct-interactor: %s\n", why.c_str());
        printUsage(stderr, forInteractor, usageHead);
        return judgeError;
    }
    if (a.help) {
        printUsage(stdout, forInteractor, usageHead);
        return 0;
    }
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
    why = readTarget(text, x, y);
    if (!why.empty()) cannotJudge(name + ": " + why);
    if (transcriptPath && !(transcript = std::fopen(transcriptPath, "w")))
        cannotJudge(std::string("cannot write ") + transcriptPath + ": " + std::strerror(errno));
    // Written now, so that a folder that cannot take the verdict stops the judging first.
    if (!cms) writeFile("judgemessage.txt", "");
    grader_verdict_to(verdict);
    grader_diagnostics_to(diagnostic);
    grader_run(x, y);
    return judgeError; // go ends every run with a verdict
}
