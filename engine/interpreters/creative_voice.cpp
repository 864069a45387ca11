// Creative Voice files (.VOC) and the LucasArts game sounds (.SOU) that wrap
// them. A VOC file is a 26-byte header ("Creative Voice File" 1A, the header
// size, the version and its check word) followed by typed blocks: a type
// byte, a 24-bit little-endian length, then the block's data. Type 0 ends the
// file; 1 is sound data with an 8-bit time constant, 2 continues it, 8 gives
// the time constant and mode of the data block after it, 9 is sound data
// with its rate, bits and channels spelled out, 5 is text, 6 starts a
// repeated section.
#include <array>
#include <cstdint>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

constexpr int32_t kLucasArtsSound = 71;
constexpr std::string_view kVoiceMagic("Creative Voice File\x1a", 20);
constexpr uint64_t kFirstBlock = 26;
// A walk over more blocks than this (a file of nothing but block headers)
// stops without a play time.
constexpr int kMostBlocks = 1 << 16;

enum BlockType : uint8_t {
    kTerminator = 0,
    kSoundData = 1,
    kSoundContinue = 2,
    kText = 5,
    kRepeatStart = 6,
    kExtended = 8,
    kNewSoundData = 9,
};

struct SoundShape {
    uint32_t bits = 0;
    uint32_t channels = 0;
};

// Bits and channels of a type-1 block by its packing byte: 8-bit PCM, the
// three ADPCM packings, and the multichannel forms.
SoundShape ShapeOfPacking(uint8_t packing) {
    switch (packing) {
    case 0:
    case 4: return {8, 1};
    case 1: return {4, 1};
    case 2: return {3, 1};
    case 3: return {2, 1};
    case 39: return {16, 2};
    default: break;
    }
    if (packing >= 5 && packing <= 10) return {8, uint32_t{packing} - 3u};
    return {};
}

struct Walk {
    SoundShape shape;
    uint32_t rate = 0;
    bool rateFromExtended = false;  // a type-8 block set the rate of the next data block
    uint32_t repeats = 0;
    uint64_t sampleBytes = 0;       // the sound data of every data block
    bool sawSound = false;
    bool complete = false;          // reached the terminator or the end of the file
};

// Reads n bytes at offset into a small array; false when the file ends first.
template <std::size_t N>
bool ReadFixed(Interpretation &call, uint64_t offset, std::array<uint8_t, N> &dest) {
    return ReadAt(call.reader, call.rec, offset, dest) == N;
}

void WalkBlocks(Interpretation &call, uint64_t at, Walk &w) {
    const uint64_t size = call.FileSize();
    for (int count = 0; count < kMostBlocks; ++count) {
        if (at >= size) {
            w.complete = true;
            return;
        }
        if ((count & 0xFFF) == 0 && engine::StopRequested()) return;
        std::array<uint8_t, 4> head{};
        if (!ReadFixed(call, at, head)) {
            // A lone type byte at the end: only the terminator has no length.
            w.complete = head[0] == kTerminator;
            return;
        }
        const uint8_t type = head[0];
        if (type == kTerminator) {
            w.complete = true;
            return;
        }
        const uint64_t length = head[1] | uint64_t{head[2]} << 8 | uint64_t{head[3]} << 16;
        const uint64_t body = at + 4;
        switch (type) {
        case kSoundData: {
            // The time constant and the packing byte, then the samples.
            std::array<uint8_t, 2> fields{};
            if (length < 2 || !ReadFixed(call, body, fields)) return;
            const SoundShape shape = ShapeOfPacking(fields[1]);
            if (w.shape.bits == 0) w.shape = shape;
            if (!w.rateFromExtended && w.rate == 0) w.rate = 1000000u / (256u - fields[0]);
            w.rateFromExtended = false;
            w.sampleBytes += length - 2;
            w.sawSound = true;
            break;
        }
        case kSoundContinue:
            w.sampleBytes += length;
            break;
        case kText:
            TextFieldAt(call, body, static_cast<std::size_t>(length), TextFieldKind::Text);
            break;
        case kRepeatStart: {
            std::array<uint8_t, 2> countField{};
            if (ReadFixed(call, body, countField)) {
                const uint32_t stored = countField[0] | uint32_t{countField[1]} << 8;
                if (stored == 0) break;
                // 0xFFFF repeats for ever; the play time then counts one pass.
                if (stored != 0 && stored != 0xFFFF) w.repeats = stored - 1;
                call.Number(3, NumberFieldKind::Repeats, stored - 1);
            }
            break;
        }
        case kExtended: {
            // LE16 time constant = 65536 - 256,000,000 / (channels x rate),
            // the packing byte, the mode (0 mono, 1 stereo).
            std::array<uint8_t, 4> fields{};
            if (!ReadFixed(call, body, fields)) return;
            const uint32_t tc = fields[0] | uint32_t{fields[1]} << 8;
            const uint32_t channels = uint32_t{fields[3]} + 1;
            w.shape = {ShapeOfPacking(fields[2]).bits, channels};
            const uint32_t divisor = (65536u - tc) * channels;
            w.rate = (256000000u + divisor / 2) / divisor;
            w.rateFromExtended = true;
            break;
        }
        case kNewSoundData: {
            // LE32 rate, bits, channels, LE16 codec, 4 reserved bytes.
            std::array<uint8_t, 12> fields{};
            if (length < fields.size() || !ReadFixed(call, body, fields)) return;
            w.rate = fields[0] | uint32_t{fields[1]} << 8 | uint32_t{fields[2]} << 16 | uint32_t{fields[3]} << 24;
            w.shape = {fields[4], fields[5]};
            w.sampleBytes += length - fields.size();
            w.sawSound = true;
            break;
        }
        default:
            break;
        }
        at = body + length;
    }
}

}  // namespace

Verdict InterpretCreativeVoice(Interpretation &call) {
    uint64_t start = 0;
    if (call.Format() == kLucasArtsSound) {
        // The voice data follows a game header: its length (BE32 at 12) plus
        // 8, then perhaps a "VTLK" block of 8 bytes.
        start = uint64_t{call.header.BE32(12)} + 8;
        std::array<uint8_t, 4> mark{};
        if (ReadAt(call.reader, call.rec, start, mark) == 4 && std::string_view(reinterpret_cast<char *>(mark.data()), 4) == "VTLK")
            start += 8;
        std::array<uint8_t, 20> magic{};
        if (ReadAt(call.reader, call.rec, start, magic) != magic.size() ||
            std::string_view(reinterpret_cast<char *>(magic.data()), magic.size()) != kVoiceMagic)
            return Verdict::Reject;
        call.RaiseAccuracy(Accuracy::High);
    }

    std::array<uint8_t, 2> version{};
    if (ReadAt(call.reader, call.rec, start + 22, version) == 2)
        call.Number(5, NumberFieldKind::FormatVersion, uint32_t{version[1]} * 100 + version[0]);

    Walk w;
    WalkBlocks(call, start + kFirstBlock, w);
    if (w.shape.bits != 0) call.Number(0, NumberFieldKind::SoundBits, w.shape.bits);
    if (w.shape.channels != 0) call.Number(1, NumberFieldKind::SoundChannels, w.shape.channels);
    if (w.rate != 0) call.Number(2, NumberFieldKind::SamplingRate, w.rate);
    // The play time counts the samples of every data block, once plus the
    // repeats of a repeated section.
    if (w.complete && w.sawSound && w.rate != 0 && w.shape.bits != 0 && w.shape.channels != 0) {
        const uint64_t frames = w.sampleBytes * 8 / (uint64_t{w.shape.bits} * w.shape.channels);
        call.Number(4, NumberFieldKind::TimeLength, Hundredths(frames * (uint64_t{w.repeats} + 1), w.rate));
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
