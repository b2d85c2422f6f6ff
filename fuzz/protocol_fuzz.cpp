// libFuzzer target for the judge's reader of the strategy's messages. The input is cut into
// lines twice, once whole and once in chunks whose sizes the input chooses; both cuts must give
// the same lines, verdicts and final fault, every line handed on must be within the bound, and
// every message that passes must read back the same from its canonical form.
#include "protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::printf("contract broken: %s\n", what);
    std::fflush(stdout);
    std::abort();
}

std::string canonical(const Message &m) {
    static const char *const names[] = {"line", "circle", "intersect", "done"};
    std::string s = names[int(m.word)];
    for (int k = 0; k < m.count; ++k) s += " " + std::to_string(m.index[k]);
    return s;
}

struct Cut {
    std::vector<std::string> lines;
    std::vector<Broken> verdicts;
    Broken fault = Broken::none;
};

Cut cut(const uint8_t *data, size_t size, const uint8_t *chunks, size_t chunkCount) {
    Cut c;
    LineReader reader;
    auto sink = [&](const char *text, size_t length) {
        require(length <= maxLine, "a line within the bound");
        require(!std::memchr(text, '\n', length) && !std::memchr(text, '\0', length),
                "no line feed or NUL in a line");
        c.lines.emplace_back(text, length);
        Message m;
        Broken why = parseMessage(text, length, m);
        c.verdicts.push_back(why);
        if (why == Broken::none) {
            std::string again = canonical(m);
            require(again.size() <= 42, "canonical messages are short");
            Message n;
            require(parseMessage(again.data(), again.size(), n) == Broken::none,
                    "the canonical form parses");
            require(n.word == m.word && n.count == m.count &&
                        std::memcmp(n.index, m.index, sizeof n.index) == 0,
                    "the canonical form reads back the same");
        }
    };
    size_t at = 0, k = 0;
    while (at < size && c.fault == Broken::none) {
        size_t n = chunkCount ? 1 + chunks[k++ % chunkCount] % 97 : size;
        if (n > size - at) n = size - at;
        c.fault = reader.feed(reinterpret_cast<const char *>(data) + at, n, sink);
        at += n;
    }
    if (c.fault == Broken::none) c.fault = reader.finish();
    require(reader.lines() == (long long)c.lines.size(), "lines counted");
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The first bytes choose the chunk sizes, the rest is the stream.
    size_t chunkCount = size ? data[0] % 8 : 0;
    if (chunkCount + 1 > size) return 0;
    const uint8_t *chunks = data + 1, *stream = data + 1 + chunkCount;
    size_t length = size - 1 - chunkCount;
    Cut whole = cut(stream, length, nullptr, 0), pieces = cut(stream, length, chunks, chunkCount);
    require(whole.lines == pieces.lines, "the same lines in any chunks");
    require(whole.verdicts == pieces.verdicts, "the same verdicts in any chunks");
    require(whole.fault == pieces.fault, "the same fault in any chunks");
    return 0;
}
