// Checking the strategy's messages: every field is looked at, nothing is taken on trust.
#include "protocol.h"
#include "integer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char tooLongWords[] = "a line longer than 128 bytes";
static_assert(statesNumber(tooLongWords, maxLine), "the words of a line too long state maxLine");

} // namespace

const char *describe(Broken why) {
    switch (why) {
    case Broken::none:
        return "no fault";
    case Broken::tooLong:
        return tooLongWords;
    case Broken::nulByte:
        return "a NUL byte";
    case Broken::empty:
        return "an empty line";
    case Broken::spacing:
        return "fields not separated by single spaces";
    case Broken::unknownWord:
        return "an unknown word";
    case Broken::missing:
        return "a missing field";
    case Broken::extra:
        return "an extra field";
    case Broken::notNumber:
        return "a field that is not a decimal integer";
    case Broken::outOfRange:
        return "an index outside the signed 32-bit range";
    case Broken::unterminated:
        return "a last line without its line feed";
    case Broken::carriageReturn:
        return "a carriage return (a line ends with a line feed alone)";
    }
    return "an unknown fault";
}

std::string quoteLine(const char *text, size_t length) {
    std::string q = "\"";
    for (size_t k = 0; k < length && k < quotedBytes; ++k) {
        unsigned char c = (unsigned char)text[k];
        if (c == '"' || c == '\\') {
            q += '\\', q += char(c);
        } else if (c == '\r') {
            q += "\\r";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    return q + (length > quotedBytes ? "...\"" : "\"");
}

Broken parseMessage(const char *text, size_t length, Message &m) {
    if (length == 0) return Broken::empty;
    if (std::memchr(text, '\0', length)) return Broken::nulByte;
    if (std::memchr(text, '\r', length)) return Broken::carriageReturn;
    // Fields: maximal runs of bytes other than space; each separator must be exactly one space.
    const char *field[5];
    size_t size[5], fields = 0;
    for (size_t i = 0; i <= length;) {
        size_t j = i;
        while (j < length && text[j] != ' ') ++j;
        if (j == i) return Broken::spacing; // a space at an end, or two in a row
        if (fields == 5) return Broken::extra;
        field[fields] = text + i, size[fields] = j - i, ++fields;
        i = j + 1;
    }
    struct Known {
        const char *name;
        Word word;
        int count;
    } const known[] = {{"line", Word::line, 2},
                       {"circle", Word::circle, 3},
                       {"intersect", Word::intersect, 0},
                       {"done", Word::done, 1}};
    for (const Known &k : known) {
        if (size[0] != std::strlen(k.name) || std::memcmp(field[0], k.name, size[0]) != 0) continue;
        if (int(fields) - 1 < k.count) return Broken::missing;
        if (int(fields) - 1 > k.count) return Broken::extra;
        m.word = k.word, m.count = k.count;
        for (int f = 0; f < k.count; ++f) {
            IntegerFault b =
                readInteger(field[f + 1], size[f + 1], INT32_MIN, INT32_MAX, m.index[f]);
            if (b != IntegerFault::none)
                return b == IntegerFault::notInteger ? Broken::notNumber : Broken::outOfRange;
        }
        return Broken::none;
    }
    return Broken::unknownWord;
}
