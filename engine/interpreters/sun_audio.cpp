// NeXT/Sun audio (".snd", big-endian) and DEC audio (".sd\0", the same
// header little-endian): six 32-bit words (magic, data offset, data size,
// encoding, sampling rate, channels) and an annotation up to the data
// offset. Encoding 8 marks a fragmented sound whose first fragment header,
// at the data offset, names the next data offset and the real encoding.
#include <array>
#include <cstdint>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kDecSound = 2422;
constexpr uint32_t kFragmented = 8;
// Fragment headers followed before giving up: a chain that comes back to a
// data offset it has seen is a circle and fails at once.
constexpr int kMostFragments = 16;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 24;

struct Encoding {
    uint32_t code;
    uint32_t bits;
    uint32_t compression;  // the sound compression field's code
};

// The encodings of the NeXT SoundStruct and Sun audio_filehdr, with the
// compression code that names each: 3 mu-law, 4 linear, 5 floating point,
// 6 double precision, 7 fixed point, 8/9/10 linear with emphasis and
// compression, 11 A-law, 2 ADPCM (the G.72x encodings).
constexpr std::array<Encoding, 19> kEncodings = {{
    {1, 8, 3},   {2, 8, 4},   {3, 16, 4},  {4, 24, 4},  {5, 32, 4},  {6, 32, 5},  {7, 64, 6},
    {11, 8, 7},  {12, 16, 7}, {13, 24, 7}, {14, 32, 7}, {18, 16, 8}, {19, 16, 9}, {20, 16, 10},
    {23, 4, 2},  {24, 8, 2},  {25, 3, 2},  {26, 5, 2},  {27, 8, 11},
}};

const Encoding *FindEncoding(uint32_t code) {
    for (const Encoding &e : kEncodings)
        if (e.code == code) return &e;
    return nullptr;
}

uint32_t Word(std::span<const uint8_t, 4> b, bool big) {
    return big ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
               : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

}  // namespace

Verdict InterpretSunAudio(Interpretation &call) {
    const ByteView &h = call.header;
    const bool big = call.Format() != kDecSound;
    auto word = [&](std::size_t at) { return big ? h.BE32(at) : h.LE32(at); };
    const uint32_t headerOffset = word(4);
    uint32_t dataOffset = headerOffset;
    uint32_t code = word(12);

    // Follow the fragment chain: each fragment header repeats the six words.
    std::array<uint32_t, kMostFragments> seen{};
    for (int step = 0; code == kFragmented; ++step) {
        if (step == kMostFragments) return Verdict::Reject;
        for (int i = 0; i < step; ++i)
            if (seen[i] == dataOffset) return Verdict::Reject;
        seen[step] = dataOffset;
        std::array<uint8_t, kHeaderSize> fragment{};
        if (ReadAt(call.reader, call.rec, dataOffset, fragment) != fragment.size()) return Verdict::Reject;
        const std::span<const uint8_t> f(fragment);
        dataOffset = Word(f.subspan<4, 4>(), big);
        code = Word(f.subspan<12, 4>(), big);
    }
    const Encoding *encoding = FindEncoding(code);
    if (encoding == nullptr) return Verdict::Reject;

    const uint32_t channels = word(20);
    const uint32_t rate = word(16);
    call.Number(0, NumberFieldKind::SoundBits, encoding->bits);
    call.Number(1, NumberFieldKind::SoundChannels, big ? h.U8(23) : h.U8(20));
    call.Number(2, NumberFieldKind::SamplingRate, rate);
    call.Number(3, NumberFieldKind::SoundCompression, encoding->compression);

    // The play time: the data size (or, when unknown, what follows the data
    // offset) in sample frames at the rate.
    const uint64_t size = call.FileSize();
    if (headerOffset < size && channels != 0 && rate != 0) {
        uint64_t bytes = size - headerOffset;
        if (word(8) != kUnknownSize) bytes = std::min<uint64_t>(bytes, word(8));
        const uint64_t frames = bytes * 8 / (uint64_t{encoding->bits} * channels);
        call.Number(4, NumberFieldKind::TimeLength, Hundredths(frames, rate));
    }

    // The annotation between the header and the data.
    const uint32_t annotationEnd = headerOffset & 0xFFFF;
    if (annotationEnd > kHeaderSize)
        TextFieldAt(call, kHeaderSize, annotationEnd - kHeaderSize, TextFieldKind::Title);
    return Verdict::Accept;
}

}  // namespace zv::interp
