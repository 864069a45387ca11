/*
 * Implements the shared markup helpers. FindMarkupText hands narrow and UTF-16LE searches straight
 * to io::FindTextInFile, whose true flag marks two-byte characters, and shifts big-endian searches
 * by one byte. ReadMarkupValue seeks to the offset, reads at most maxChars characters and builds
 * characters by encoding until a stop. CollapseSpace works on text already in memory.
 */
#include "engine/interpreters/markup_text.h"

#include <algorithm>
#include <vector>

#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {

int64_t FindMarkupText(Interpretation &call, std::string_view text, uint64_t range, bool caseSensitive,
                       TextEncoding encoding, uint64_t start) {
    switch (encoding) {
    case TextEncoding::Narrow:
        return io::FindTextInFile(call.reader, text, range, start, caseSensitive, false, call.rec);
    case TextEncoding::Utf16Le:
        return io::FindTextInFile(call.reader, text, range, start, caseSensitive, true, call.rec);
    case TextEncoding::Utf16Be: {
        // The low byte of a big-endian character is its second byte: search
        // the odd lane and report where the character begins.
        if (range < 2) return -1;
        // Example: with range 10 and start 0, the search covers bytes 1 to 9. A hit at byte 5
        // means the character began at byte 4.
        const int64_t at = io::FindTextInFile(call.reader, text, range - 1, start + 1, caseSensitive, true, call.rec);
        return at < 0 ? -1 : at - 1;
    }
    }
    return -1;
}

std::string ReadMarkupValue(Interpretation &call, uint64_t offset, std::size_t maxChars, TextEncoding encoding,
                            std::string_view stops) {
    const uint64_t width = CharWidth(encoding);
    if (offset >= call.FileSize() || maxChars == 0) return {};
    // The read is capped at the file end. For example, 100 UTF-16 characters at offset 90 of a
    // 150-byte file give min(200, 60) = 60 bytes.
    const uint64_t bytes = std::min<uint64_t>(maxChars * width, call.FileSize() - offset);
    std::vector<uint8_t> raw(static_cast<std::size_t>(bytes));
    if (io::zvSeek(call.reader, offset, 0, call.rec, static_cast<uint32_t>(bytes)) != 0) return {};
    // The buffer is shrunk to what was actually read, so a short read adds no zero bytes.
    raw.resize(io::zvRead(raw.data(), 1, raw.size(), &call.reader));

    // Stop characters match only ASCII values, and a zero always ends the value.
    const auto stopsAt = [&](uint32_t c) { return c == 0 || (c < 128 && stops.find(static_cast<char>(c)) != stops.npos); };
    if (encoding == TextEncoding::Narrow) {
        std::string out;
        for (const uint8_t b : raw) {
            if (stopsAt(b)) break;
            out.push_back(static_cast<char>(b));
        }
        return out;
    }
    std::u16string units;
    // An odd trailing byte is dropped.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto unit = static_cast<char16_t>(encoding == TextEncoding::Utf16Le ? raw[i] | raw[i + 1] << 8
                                                                                  : raw[i] << 8 | raw[i + 1]);
        if (stopsAt(unit)) break;
        units.push_back(unit);
    }
    return zv::plat::Utf16ToUtf8(units);
}

std::string CollapseSpace(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A pending space is set only after output exists and is written only before a later
            // character, so "  a \n b " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace zv::interp
