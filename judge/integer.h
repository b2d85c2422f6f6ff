// The one reader of decimal integers in text that nothing vouches for: a strategy's indices, a
// trace's fields, the judge's replies, the values of options. Also readable at compile time, so
// that a constant and the words that state it are checked against each other.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

enum class IntegerFault {
    none,
    notInteger, // not an optional '-' and one or more digits
    outOfRange  // an integer outside the bounds asked for
};

// The integer of text[0, length), an optional '-' and one or more digits (no '+', no space,
// leading zeros allowed), into value when it lies in [least, most]. Read left to right, the first
// fault is the answer: a byte that is no digit, or a digit that takes the magnitude past every
// bound's, so that a number of any length is read without overflow.
template <class T>
constexpr IntegerFault readInteger(const char *text, size_t length, T least, T most, T &value) {
    using U = unsigned long long;
    U low = least < 0 ? 0 - U((long long)least) : 0, high = most > 0 ? U(most) : 0;
    U cap = low > high ? low : high, magnitude = 0;
    bool negative = length > 0 && text[0] == '-';
    size_t i = negative ? 1 : 0;
    if (i == length) return IntegerFault::notInteger;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return IntegerFault::notInteger;
        U digit = U(text[i] - '0');
        if (magnitude > cap / 10 || digit > cap - magnitude * 10) return IntegerFault::outOfRange;
        magnitude = magnitude * 10 + digit;
    }
    if (negative ? magnitude > low : magnitude > high) return IntegerFault::outOfRange;
    long long v = !negative        ? (long long)magnitude
                  : magnitude == 0 ? 0
                                   : -(long long)(magnitude - 1) - 1;
    if (v < (long long)least || v > (long long)most) return IntegerFault::outOfRange;
    value = T(v);
    return IntegerFault::none;
}

// The same for a whole string (null for none): true when it is an integer in [least, most].
template <class T> bool readInteger(const char *text, T least, T most, T &value) {
    return text && readInteger(text, std::strlen(text), least, most, value) == IntegerFault::none;
}
template <class T> bool readInteger(const std::string &text, T least, T most, T &value) {
    return readInteger(text.data(), text.size(), least, most, value) == IntegerFault::none;
}

// Whether the first run of digits in text reads as n: where words state a constant of the code,
// the two are held to each other at compile time.
constexpr bool statesNumber(const char *text, long long n) {
    size_t from = 0;
    while (text[from] && (text[from] < '0' || text[from] > '9')) ++from;
    size_t to = from;
    while (text[to] >= '0' && text[to] <= '9') ++to;
    long long v = 0;
    return readInteger(text + from, to - from, 0LL, LLONG_MAX, v) == IntegerFault::none && v == n;
}
