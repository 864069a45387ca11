#include "engine/io/text_search.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/pipeline/stop_flag.h"

namespace zv::io {
namespace {

// Raw bytes read per step; even, so that wide mode stays on its byte lane.
constexpr std::size_t kChunk = 16 * 1024;

inline uint8_t Fold(uint8_t b, bool caseSensitive) {
    if (b == 0) return ' ';
    if (!caseSensitive && b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 'a' + 'A');
    return b;
}

// Three or more characters, each followed by a zero byte, and nothing else.
bool LooksWidened(std::string_view text) {
    if (text.size() < 6 || text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2)
        if (text[i] == 0 || text[i + 1] != 0) return false;
    return true;
}

}  // namespace

int64_t FindTextInFile(ZVFILE &file, std::string_view text, uint64_t length, uint64_t start,
                       bool caseSensitive, bool wide, const FileIdRecord &rec) {
    std::string needle;
    if (LooksWidened(text)) {
        for (std::size_t i = 0; i < text.size(); i += 2) needle.push_back(text[i]);
        wide = true;
    } else {
        needle.assign(text);
    }
    if (needle.empty() || length == 0) return -1;
    for (auto &c : needle) c = static_cast<char>(Fold(static_cast<uint8_t>(c), caseSensitive));

    const uint64_t size = file.fileSize;
    if (start >= size) return -1;
    const uint64_t end = start + std::min(length, size - start);
    const uint64_t stride = wide ? 2 : 1;

    std::vector<uint8_t> raw(kChunk);
    std::string hay;          // folded bytes of the lane, the tail of the last chunk first
    uint64_t hayStart = start;  // file position of hay[0]
    uint64_t pos = start;
    unsigned chunks = 0;
    while (pos < end) {
        if (zv::engine::StopRequested()) return -1;
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, end - pos));
        if (zvSeek(file, pos, 0, rec, static_cast<uint32_t>(want)) != 0) break;
        const std::size_t got = zvRead(raw.data(), 1, want, &file);
        if (got == 0) break;
        for (std::size_t i = 0; i < got; i += stride) hay.push_back(static_cast<char>(Fold(raw[i], caseSensitive)));
        const auto found = hay.find(needle);
        if (found != std::string::npos) return static_cast<int64_t>(hayStart + stride * found);
        if (got < want) break;  // the file ended early
        pos += got;
        // Keep the last needle length - 1 bytes so that a text straddling two
        // chunks is found in the next one.
        if (hay.size() >= needle.size()) {
            const std::size_t drop = hay.size() - (needle.size() - 1);
            hay.erase(0, drop);
            hayStart += stride * drop;
        }
        if (++chunks % 4 == 0) zv::engine::YieldProcessor();
    }
    return -1;
}

}  // namespace zv::io
