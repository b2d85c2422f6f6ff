// Checking the strategy's messages: every field is looked at, nothing is taken on trust.
#include "protocol.h"

#include <cstdio>
#include <cstring>

static_assert(maxLine == 128, "the fault's words below give the bound");

const char *describe(Broken why) {
    switch (why) {
    case Broken::none:
        return "no fault";
    case Broken::tooLong:
        return "a line longer than 128 bytes";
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

namespace {

// An optional minus and one or more digits, within the signed 32-bit range.
Broken parseIndex(const char *s, size_t n, int &out) {
    size_t i = 0;
    bool negative = n > 0 && s[0] == '-';
    if (negative) i = 1;
    if (i == n) return Broken::notNumber;
    long long v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return Broken::notNumber;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL) return Broken::outOfRange; // stops before any overflow
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return Broken::outOfRange;
    out = int(v);
    return Broken::none;
}

} // namespace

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
            Broken b = parseIndex(field[f + 1], size[f + 1], m.index[f]);
            if (b != Broken::none) return b;
        }
        return Broken::none;
    }
    return Broken::unknownWord;
}
