// The judge's trace: the construction as records, one a line, each a word and its fields. Each
// record is stated here once: the judge writes it with its format, tools/trace_reader.cpp and the
// tests read it by its word and its fields, the shell tools take the words from
// construct-view --record-words, and verdicts_test holds the record table of docs/tools.md to
// this one.
#pragma once

#include <cstddef>
#include <cstring>

// The version of the records that this build writes, the field of the trace's first record. A
// trace without that record is of an earlier build, version 1: the same records, but a cut that
// may follow part of a record.
inline constexpr int traceVersion = 2;

// What construct-judge records at most (its strategy may send messages without end): the record
// that would reach this many bytes and every one after it are left out, the cut record says so,
// and the verdict record still follows.
inline constexpr long long traceCap = 64LL << 20;

// Room for the longest record: an intersect record of two circles and two points, with the widest
// indices and numbers, is some 250 bytes.
inline constexpr size_t recordBytes = 512;

enum class Record { version, target, seed, line, circle, intersect, cut, verdict };

// The records' text. An intersect record is intersectFormat, then each object of the window as
// the call found it (windowLineFormat, windowCircleFormat), each point appended (pointFormat) and
// a line feed.
inline constexpr char versionFormat[] = "trace %d\n";
inline constexpr char targetFormat[] = "target %.17g %.17g\n";
inline constexpr char seedFormat[] = "seed %d %.17g %.17g\n";
inline constexpr char lineFormat[] = "line %d %d\n";
inline constexpr char circleFormat[] = "circle %d %d %d\n";
inline constexpr char intersectFormat[] = "intersect %d %s"; // the step; the result, or:
inline constexpr char invalidResult[] = "invalid";           // an object names a missing point
inline constexpr char windowLineFormat[] = " line %d %d";
inline constexpr char windowCircleFormat[] = " circle %d %d %d";
inline constexpr char pointWord[] = "point";
inline constexpr char pointFormat[] = " point %d %.17g %.17g";
inline constexpr char cutFormat[] = "cut\n";
// The submitted index, its point, its error, the steps, the score, and the verdict's trace word
// (judge/verdicts.h); "nan" for what a verdict without a point lacks.
inline constexpr char verdictFormat[] = "verdict %d %.17g %.17g %.17g %d %.17g %s\n";

struct RecordEntry {
    Record record;
    const char *word;
    const char *format;     // for intersect, its head
    const char *documented; // the record as the first column of docs/tools.md's table writes it
    bool fixed;             // a field for each conversion of format; intersect's length varies
};

inline constexpr RecordEntry records[] = {
    {Record::version, "trace", versionFormat, "trace N", true},
    {Record::target, "target", targetFormat, "target X Y", true},
    {Record::seed, "seed", seedFormat, "seed I X Y", true},
    {Record::line, "line", lineFormat, "line A B", true},
    {Record::circle, "circle", circleFormat, "circle C P Q", true},
    {Record::intersect, "intersect", intersectFormat,
     "intersect S R [line A B \\| circle C P Q]... [point I X Y]...", false},
    {Record::cut, "cut", cutFormat, "cut", true},
    {Record::verdict, "verdict", verdictFormat, "verdict I X Y E S SCORE V", true},
};

// The fields after the word that a fixed record has: one for each conversion of its format.
constexpr int fieldsOf(const RecordEntry &e) {
    int n = 0;
    for (const char *p = e.format; *p; ++p) n += *p == '%';
    return n;
}

constexpr bool startsWithWord(const char *text, const char *word) {
    for (; *word; ++word, ++text)
        if (*text != *word) return false;
    return *text == ' ' || *text == '\n' || *text == 0;
}

// The entries are in the order of Record; each one's format and documented form begin with its
// word, and a fixed one documents a field for each conversion; the words of the window's objects
// are the definitions' own.
constexpr bool recordsAgree() {
    int k = 0;
    for (const RecordEntry &e : records) {
        if (int(e.record) != k++) return false;
        if (!startsWithWord(e.format, e.word) || !startsWithWord(e.documented, e.word))
            return false;
        int documented = 0;
        for (const char *p = e.documented; *p; ++p) documented += *p == ' ';
        if (e.fixed && documented != fieldsOf(e)) return false;
    }
    return startsWithWord(windowLineFormat + 1, records[int(Record::line)].word) &&
           startsWithWord(windowCircleFormat + 1, records[int(Record::circle)].word) &&
           startsWithWord(pointFormat + 1, pointWord);
}
static_assert(recordsAgree(), "a record's word, format and documented fields disagree");

// The entry of the record whose word is word; null for a line that is no record.
inline const RecordEntry *recordNamed(const char *word, size_t length) {
    for (const RecordEntry &e : records)
        if (std::strlen(e.word) == length && std::strncmp(e.word, word, length) == 0) return &e;
    return nullptr;
}

// The entry of the record that line (without its line feed) starts as: a record's word, then a
// space or nothing. Null for every other line of a traced program's standard error, a diagnostic.
inline const RecordEntry *recordOfLine(const char *line) {
    return recordNamed(line, std::strcspn(line, " "));
}
