// The strategy's side of the line protocol, as the judge reads it: bytes from the strategy's
// standard output cut into lines of bounded length, and each line checked as one message.
#pragma once

#include <cstddef>
#include <string>

enum class Word { line, circle, intersect, done };

struct Message {
    Word word;
    int count = 0; // the indices given: 2 for line, 3 for circle, 0 for intersect, 1 for done
    int index[3] = {0, 0, 0};
};

// Why a line is not a message; none for a message.
enum class Broken {
    none,
    tooLong,       // longer than maxLine bytes before its line feed
    nulByte,       // a NUL byte in the line
    empty,         // nothing before the line feed
    spacing,       // a field separator other than one space, or a space at either end
    unknownWord,   // the first field is no message's word
    missing,       // fewer fields than the word takes
    extra,         // more fields than the word takes
    notNumber,     // a field that is not a decimal integer
    outOfRange,    // a decimal integer outside the signed 32-bit range
    unterminated,  // the stream ended inside a line
    carriageReturn // a carriage return in the line: a line ends with a line feed alone
};

// Longest line a message may take, its line feed not counted. The longest message in canonical
// form, "circle -2147483648 -2147483648 -2147483648", has 42 bytes; leading zeros may add some.
const size_t maxLine = 128;

const char *describe(Broken why);

// The bytes of a line that a fault quotes.
const size_t quotedBytes = 40;

// The first quotedBytes of a line in double quotes, with control bytes, quotes and backslashes
// escaped (\r, \t, \xNN), and "..." where more followed.
std::string quoteLine(const char *text, size_t length);

// Checks one line (without its line feed) and writes the message it holds.
Broken parseMessage(const char *text, size_t length, Message &m);

// Cuts a byte stream into lines. feed() takes bytes and hands each complete line to the sink; a
// line over maxLine or with a NUL stops the reader with that reason, and finish() reports a line
// left open at the end of the stream.
class LineReader {
  public:
    template <class Sink> Broken feed(const char *data, size_t size, Sink &&sink);
    Broken finish() const {
        return failed != Broken::none ? failed
               : pending.empty()      ? Broken::none
                                      : Broken::unterminated;
    }
    long long lines() const { return count; }              // lines handed to the sink so far
    const std::string &partial() const { return pending; } // the line begun and not ended

  private:
    std::string pending;
    Broken failed = Broken::none;
    long long count = 0;
};

template <class Sink> Broken LineReader::feed(const char *data, size_t size, Sink &&sink) {
    if (failed != Broken::none) return failed;
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\n') {
            ++count;
            sink(pending.data(), pending.size());
            pending.clear();
            continue;
        }
        if (c == '\0') return failed = Broken::nulByte;
        if (pending.size() == maxLine) return failed = Broken::tooLong;
        pending += c;
    }
    return Broken::none;
}
