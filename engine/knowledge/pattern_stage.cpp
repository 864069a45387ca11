// The pattern pass (header and inter-file patterns together): the first
// record in table order that matches and that the format's interpreter
// accepts identifies the file.
//
// Header records are compared against the first-read buffer; to spare the
// thousands of comparisons a plain pass would make, the records are indexed
// by the first byte of the file: for each byte value, the table-order list
// of the records that can match a file starting with it (header records
// whose byte 0 is that value or not masked, and every inter-file record).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/io/text_search.h"
#include "engine/knowledge/format_table.h"
#include "engine/knowledge/pattern_match.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::knowledge {
namespace {

using engine::ScanWork;

struct PatternIndex {
    std::array<std::vector<int32_t>, 256> byFirstByte;
    std::vector<bool> named;  // by format number

    PatternIndex() : named(kFormatCount, false) {
        for (int i = 0; i < kPatternCount; ++i) {
            const PatternRecord &p = kPatternTable[i];
            if (p.format <= 0) continue;
            if (IsFormatNumber(p.format)) named[p.format] = true;
            const bool keyed = IsHeaderPattern(p) && (p.mask & 1u);
            for (int b = 0; b < 256; ++b)
                if (!keyed || p.bytes[0] == b) byFirstByte[b].push_back(i);
        }
    }
};

const PatternIndex &Index() {
    static const PatternIndex index;
    return index;
}

std::atomic<bool> g_plainWalk{false};

// A 32-bit value at the reader's position, 0 when fewer than 4 bytes remain.
uint32_t ReadPointer(ScanWork &work, bool bigEndian) {
    io::ZVFILE &reader = work.reader;
    const uint64_t pos = io::zvTELL(reader);
    if (pos > reader.fileSize || reader.fileSize - pos < 4) return 0;
    uint8_t b[4] = {};
    if (io::zvRead(b, 1, 4, &reader) != 4) return 0;
    return bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                     : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
}

bool TextFound(ScanWork &work, const PatternRecord &p) {
    const std::string text = PatternText(p, p.kind == kTextNoCase);
    return io::FindTextInFile(work.reader, text, static_cast<uint64_t>(p.offset), 0, p.kind == kTextCase,
                              false, work.rec) >= 0;
}

bool Matches(ScanWork &work, const PatternRecord &p) {
    if (p.format <= 0) return false;
    if (!IsHeaderPattern(p)) {
        if (!work.Stage(ZV_STAGE_ST2)) return false;
        if (IsTextPattern(p)) return TextFound(work, p);
        uint8_t window[kPatternBytes];
        uint64_t position = 0;
        return ReadPlacedWindow(work, p, window, position) && WindowMatches(p, window, position, work.fileSize);
    }
    if (!work.Stage(ZV_STAGE_ST1)) return false;
    return WindowMatches(p, work.header.data(), 0, work.fileSize);
}

// Proposes record i; true when the file is identified.
bool ProposeRecord(ScanWork &work, int i) {
    const PatternRecord &p = kPatternTable[i];
    work.patternIndex = i;
    work.variant = static_cast<int8_t>(p.variant);
    // Interpreters find the reader 32 bytes after the start of the matched
    // window; inter-file placements left it there already.
    if (IsHeaderPattern(p)) io::zvSeek(work.reader, std::min<uint64_t>(kPatternBytes, work.fileSize), 0, work.rec, 0);
    return engine::Propose(work, p.format, engine::Accuracy::Medium, engine::Origin::Pattern, i + 1);
}

template <class Visit>
void Walk(ScanWork &work, bool indexed, Visit &&visit) {
    constexpr int kYieldEvery = 32;
    int visited = 0;
    auto step = [&](int i) {
        if (engine::StopRequested()) return true;
        const bool stop = Matches(work, kPatternTable[i]) && visit(i);
        if (++visited % kYieldEvery == 0) engine::YieldProcessor();
        return stop;
    };
    if (indexed) {
        for (const int32_t i : Index().byFirstByte[work.header[0]])
            if (step(i)) return;
    } else {
        for (int i = 0; i < kPatternCount; ++i)
            if (step(i)) return;
    }
}

}  // namespace

bool WindowMatches(const PatternRecord &p, const uint8_t *window, uint64_t position, uint64_t fileSize) {
    uint32_t mask = p.mask;
    while (mask != 0) {
        const int k = __builtin_ctz(mask);
        mask &= mask - 1;
        if (window[k] != p.bytes[k] || position + static_cast<uint64_t>(k) > fileSize) return false;
    }
    return true;
}

bool ReadPlacedWindow(ScanWork &work, const PatternRecord &p, uint8_t (&window)[kPatternBytes], uint64_t &position) {
    io::ZVFILE &reader = work.reader;
    const FileIdRecord &rec = work.rec;
    // Every position is checked against the size here, since an image
    // reader lets a seek go past the end.
    const uint64_t size = reader.fileSize;
    if (p.offset < 0 || static_cast<uint64_t>(p.offset) > size) return false;
    const auto offset = static_cast<uint64_t>(p.offset);
    switch (p.kind) {
    case kBeforeEnd:
        if (io::zvSeek(reader, offset, 2, rec, kPatternBytes) != 0) return false;
        break;
    case kLittleEndianPtr:
    case kBigEndianPtr: {
        if (io::zvSeek(reader, offset, 0, rec, 4) != 0) return false;
        const uint32_t target = ReadPointer(work, p.kind == kBigEndianPtr);
        if (target > size || io::zvSeek(reader, target, 0, rec, kPatternBytes) != 0) return false;
        break;
    }
    default:
        if (io::zvSeek(reader, offset, 0, rec, kPatternBytes) != 0) return false;
        break;
    }
    position = io::zvTELL(reader);
    const std::size_t got = io::zvRead(window, 1, kPatternBytes, &reader);
    if (got == 0) return false;
    std::memset(window + got, 0, kPatternBytes - got);
    return true;
}

std::string PatternText(const PatternRecord &p, bool upper) {
    std::string text;
    for (int k = 0; k < kPatternBytes && (p.mask >> k & 1u); ++k) {
        uint8_t b = p.bytes[k];
        if (upper && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
        text.push_back(static_cast<char>(b));
    }
    return text;
}

bool PatternMatches(ScanWork &work, int index) {
    if (index < 0 || index >= kPatternCount) return false;
    return Matches(work, kPatternTable[index]);
}

std::vector<int> MatchingPatterns(ScanWork &work, bool indexed) {
    std::vector<int> found;
    Walk(work, indexed, [&](int i) {
        found.push_back(i);
        return false;
    });
    return found;
}

void UsePlainPatternWalk(bool plain) { g_plainWalk.store(plain, std::memory_order_relaxed); }

bool AnyPatternNames(int format) { return IsFormatNumber(format) && Index().named[format]; }

}  // namespace zv::knowledge

namespace zv::engine {

bool PatternTableEmpty() { return knowledge::kPatternCount == 0; }

bool PatternPass(ScanWork &work) {
    if (work.identified || StopRequested() || PatternTableEmpty()) return false;
    if (!work.Stage(ZV_STAGE_ST1 | ZV_STAGE_ST2)) return false;
    const bool indexed = !knowledge::g_plainWalk.load(std::memory_order_relaxed);
    knowledge::Walk(work, indexed, [&](int i) { return knowledge::ProposeRecord(work, i); });
    return work.identified;
}

}  // namespace zv::engine
