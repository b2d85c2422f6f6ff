// A jar's manifest; see jar.h. A zip file ends with a directory of its entries: its end record
// lies in the last 64 KiB, and its entries say where each file's local header and data are.
// Every offset and size is checked against the file, the directory is read a piece at a time up
// to the manifest, and at most maxManifest bytes of the manifest are read (the main section, where
// Class-Path stands, comes first).
#include "jar.h"
#include "fd.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

const size_t endRecord = 22, maxComment = 65535, centralHeader = 46, localHeader = 30;
const size_t piece = 64 << 10;          // what is read of the directory at once
const size_t maxManifest = 64 << 10;    // what is read of the manifest
const uint64_t maxDirectory = 64 << 20; // a directory larger than this is not read

uint32_t u16(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const unsigned char *p) { return u16(p) | u16(p + 2) << 16; }

bool readAt(int fd, uint64_t at, size_t n, std::string &out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, &out[got], n - got, off_t(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

const unsigned char *bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

// The manifest's text, or as much as maxManifest, from the entry's local header at offset.
bool manifestText(int fd, uint64_t size, uint64_t offset, uint32_t method, uint64_t packed,
                  std::string &text, std::string &why) {
    std::string head;
    if (offset + localHeader > size || !readAt(fd, offset, localHeader, head) ||
        u32(bytes(head)) != 0x04034b50)
        return why = "its manifest's local header is broken", false;
    uint64_t data = offset + localHeader + u16(bytes(head) + 26) + u16(bytes(head) + 28);
    if (data > size || packed > size - data) return why = "its manifest lies beyond its end", false;
    if (method == 0)
        return readAt(fd, data, size_t(std::min<uint64_t>(packed, maxManifest)), text) ||
               (why = "its manifest cannot be read", false);
    if (method != 8)
        return why = "its manifest is compressed in a way this judge cannot read", false;
#ifdef HAVE_ZLIB
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return why = "zlib: inflateInit2 failed", false;
    text.assign(maxManifest, '\0');
    z.next_out = reinterpret_cast<Bytef *>(&text[0]);
    z.avail_out = uInt(maxManifest);
    std::string in;
    int r = Z_OK;
    for (uint64_t at = 0; r == Z_OK && z.avail_out > 0 && at < packed;) {
        size_t n = size_t(std::min<uint64_t>(piece, packed - at));
        if (!readAt(fd, data + at, n, in)) {
            inflateEnd(&z);
            return why = "its manifest cannot be read", false;
        }
        at += n;
        z.next_in = reinterpret_cast<Bytef *>(&in[0]);
        z.avail_in = uInt(n);
        while (r == Z_OK && z.avail_in > 0 && z.avail_out > 0) r = inflate(&z, Z_NO_FLUSH);
    }
    text.resize(maxManifest - z.avail_out);
    inflateEnd(&z);
    if (r != Z_OK && r != Z_STREAM_END) return why = "its manifest does not inflate", false;
    return true;
#else
    (void)fd, (void)data, (void)text;
    return why = "its manifest is compressed, and this judge was built without zlib (Debian: "
                 "zlib1g-dev)",
           false;
#endif
}

bool sameName(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::toupper((unsigned char)a[k]) != std::toupper((unsigned char)b[k])) return false;
    return true;
}

// The main section's Class-Path: lines end in CR LF, LF or CR; a line that starts with a space
// continues the one before; the main section ends at the first empty line.
void classPathOf(const std::string &text, std::vector<std::string> &entries) {
    std::string logical, value;
    bool found = false;
    auto finish = [&] {
        size_t colon = logical.find(':');
        if (colon != std::string::npos && sameName(logical.substr(0, colon), "Class-Path"))
            value = logical.substr(colon + 1), found = true;
        logical.clear();
    };
    for (size_t at = 0; at < text.size() && !found;) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        if (!line.empty() && line[0] == ' ') {
            logical += line.substr(1);
            continue;
        }
        finish();
        if (line.empty()) break;
        logical = line;
    }
    if (!found) finish();
    for (size_t at = 0; at < value.size();) {
        size_t start = value.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = value.find(' ', start);
        if (end == std::string::npos) end = value.size();
        std::string url = value.substr(start, end - start), decoded;
        for (size_t k = 0; k < url.size(); ++k) {
            if (url[k] == '%' && k + 2 < url.size() && std::isxdigit((unsigned char)url[k + 1]) &&
                std::isxdigit((unsigned char)url[k + 2])) {
                decoded += char(std::stoi(url.substr(k + 1, 2), nullptr, 16));
                k += 2;
            } else {
                decoded += url[k];
            }
        }
        if (!decoded.empty()) entries.push_back(decoded);
        at = end;
    }
}

} // namespace

bool manifestClassPath(const std::string &path, std::vector<std::string> &entries,
                       std::string &why) {
    entries.clear();
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return why = std::string("it cannot be read: ") + std::strerror(errno), false;
    uint64_t size = uint64_t(st.st_size);
    if (size < endRecord) return why = "it is not a zip file", false;
    // The end record: the last "PK\5\6" in the tail that a comment's length can reach.
    uint64_t tail = std::min<uint64_t>(size, endRecord + maxComment);
    std::string end;
    if (!readAt(fd.get(), size - tail, size_t(tail), end)) return why = "it cannot be read", false;
    size_t at = end.size() - endRecord + 1;
    do --at;
    while (at > 0 && u32(bytes(end) + at) != 0x06054b50);
    if (u32(bytes(end) + at) != 0x06054b50) return why = "it is not a zip file", false;
    uint64_t count = u16(bytes(end) + at + 10), length = u32(bytes(end) + at + 12),
             first = u32(bytes(end) + at + 16);
    if (count == 0xffff || length == 0xffffffff || first == 0xffffffff)
        return why = "it is a zip64 file, which this judge does not read", false;
    if (first > size || length > size - first || length > maxDirectory)
        return why = "its directory lies beyond its end", false;
    // The directory through a window of a piece at a time.
    std::string window;
    uint64_t windowAt = 0;
    auto view = [&](uint64_t from, size_t n) -> const unsigned char * {
        if (from < windowAt || from + n > windowAt + window.size()) {
            size_t want =
                size_t(std::min<uint64_t>(std::max<size_t>(n, piece), first + length - from));
            if (want < n || !readAt(fd.get(), from, want, window)) return nullptr;
            windowAt = from;
        }
        return bytes(window) + (from - windowAt);
    };
    uint64_t offset = first, stop = first + length;
    for (uint64_t k = 0; k < count; ++k) {
        const unsigned char *h =
            offset + centralHeader <= stop ? view(offset, centralHeader) : nullptr;
        if (!h || u32(h) != 0x02014b50) return why = "its directory is broken", false;
        uint32_t method = u16(h + 10), packed = u32(h + 20), nameLength = u16(h + 28),
                 skip = nameLength + u16(h + 30) + u16(h + 32), local = u32(h + 42);
        if (stop - offset - centralHeader < skip) return why = "its directory is broken", false;
        const unsigned char *n = view(offset + centralHeader, nameLength);
        if (!n) return why = "its directory is broken", false;
        if (sameName(std::string(reinterpret_cast<const char *>(n), nameLength),
                     "META-INF/MANIFEST.MF")) {
            std::string text;
            if (!manifestText(fd.get(), size, local, method, packed, text, why)) return false;
            classPathOf(text, entries);
            return true;
        }
        offset += centralHeader + skip;
    }
    return true; // no manifest
}
