// Movie and animation containers held to their headers: Shockwave Flash
// objects, Windows Media (ASF) streams, MythTV NuppelVideo recordings and
// Nintendo GameCube THP movies.
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

// ---- Shockwave Flash -------------------------------------------------------
// "FWS" (uncompressed) or "CWS" (the rest zlib-compressed), the version byte,
// the LE32 length of the uncompressed file; then a bit-packed rectangle (a
// 5-bit field width, then x min, x max, y min, y max in twips), the frame
// rate (8.8 fixed point, LE16) and the frame count (LE16).
constexpr uint32_t kTwipsPerPixel = 20;
constexpr uint32_t kImageUncompressed = 0;
constexpr uint32_t kImageZlib = 15;
// Versions of the Flash players up to Flash Player 32 (SWF 43), and the
// two odd version bytes that some writers leave.
bool KnownSwfVersion(uint8_t v) { return (v >= 1 && v <= 43) || v == 129 || v == 132; }

// The first bytes of the body after the 8-byte header, inflated when the file
// is compressed; nullopt when the compressed body is no zlib stream.
std::optional<std::vector<uint8_t>> SwfBody(Interpretation &call, bool compressed) {
    constexpr std::size_t kWanted = 32;
    if (!compressed) return ReadBlock(call.reader, call.rec, 8, kWanted);
    const std::vector<uint8_t> packed = ReadBlock(call.reader, call.rec, 8, 512);
    if (packed.size() < 2 || (packed[0] & 0x0F) != 8 || ((packed[0] << 8) | packed[1]) % 31 != 0) return std::nullopt;
    std::vector<uint8_t> body(kWanted);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef *>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = body.data();
    z.avail_out = static_cast<uInt>(body.size());
    const int status = inflate(&z, Z_SYNC_FLUSH);
    body.resize(body.size() - z.avail_out);
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return std::nullopt;
    return body;
}

struct BitReader {
    std::span<const uint8_t> bytes;
    std::size_t bit = 0;
    bool overrun = false;
    uint32_t Take(unsigned count) {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) {
                overrun = true;
                return 0;
            }
            v = v << 1 | (bytes[bit / 8] >> (7 - bit % 8) & 1u);
        }
        return v;
    }
    int32_t TakeSigned(unsigned count) {
        const uint32_t v = Take(count);
        if (count == 0 || count >= 32) return static_cast<int32_t>(v);
        const uint32_t sign = 1u << (count - 1);
        return static_cast<int32_t>((v ^ sign)) - static_cast<int32_t>(sign);
    }
};

void StoreSwfFrame(Interpretation &call, std::span<const uint8_t> body) {
    BitReader bits{body};
    const unsigned width = bits.Take(5);
    const int32_t xMin = bits.TakeSigned(width), xMax = bits.TakeSigned(width);
    const int32_t yMin = bits.TakeSigned(width), yMax = bits.TakeSigned(width);
    const std::size_t after = (bits.bit + 7) / 8;
    if (bits.overrun || after + 4 > body.size()) return;
    if (xMax > xMin && yMax > yMin) {
        call.Number(2, NumberFieldKind::XDots, static_cast<uint32_t>(int64_t{xMax} - xMin) / kTwipsPerPixel);
        call.Number(3, NumberFieldKind::YDots, static_cast<uint32_t>(int64_t{yMax} - yMin) / kTwipsPerPixel);
    }
    const uint32_t rate256 = body[after] | uint32_t{body[after + 1]} << 8;  // frames per second x 256
    const uint32_t frames = body[after + 2] | uint32_t{body[after + 3]} << 8;
    if (rate256 != 0) {
        call.Number(4, NumberFieldKind::FramesPerSecond, rate256 * 100 / 256);
        call.Number(5, NumberFieldKind::Frames, frames);
        call.Number(6, NumberFieldKind::TimeLength, Hundredths(uint64_t{frames} * 256, rate256));
    }
}

// ---- Windows Media (ASF) ---------------------------------------------------
// The header object (its GUID, LE64 size, LE32 object count, two reserved
// bytes) holds objects of a GUID and a LE64 size each. The file properties
// object gives the play duration (100 ns units, at 64) less the preroll
// (milliseconds, at 80); a stream properties object names its stream type
// at 24 and, for video, the encoded width and height at 78 and 82, for
// audio a WAVEFORMATEX (channels at 80, rate at 82, bits at 92); the content
// description object gives five UTF-16LE texts (their lengths at 24), the
// title first.
using Guid = std::array<uint8_t, 16>;
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint64_t kAsfObjectHeader = 24;
constexpr uint64_t kAsfHeaderStart = 30;
constexpr uint32_t kMostAsfObjects = 256;
constexpr uint64_t kHundredNanosecondsPerSecond = 10000000;

uint64_t LE64(std::span<const uint8_t> b, std::size_t at) {
    uint64_t v = 0;
    for (std::size_t i = 8; i-- > 0;) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
}
uint32_t LE(std::span<const uint8_t> b, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | (at + static_cast<std::size_t>(i) < b.size() ? b[at + static_cast<std::size_t>(i)] : 0);
    return v;
}
bool IsGuid(std::span<const uint8_t> b, const Guid &g, std::size_t at = 0) {
    return b.size() >= at + 16 && std::equal(g.begin(), g.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads the header objects; true when they fill the header object exactly
// and the data object follows it.
bool ReadAsfHeader(Interpretation &call) {
    const uint64_t headerEnd = std::min<uint64_t>(call.header.LE32(16) | uint64_t{call.header.LE32(20)} << 32, call.FileSize());
    const uint32_t count = call.header.LE32(24);
    if (count > kMostAsfObjects) return false;
    uint64_t at = kAsfHeaderStart;
    bool sawVideo = false;
    for (uint32_t i = 0; i < count && at + kAsfObjectHeader <= headerEnd; ++i) {
        const std::vector<uint8_t> object = ReadBlock(call.reader, call.rec, at, 256);
        const uint64_t size = LE64(object, 16);
        if (size < kAsfObjectHeader || size > headerEnd - at) return false;
        if (IsGuid(object, kFileProperties)) {
            const uint64_t play = LE64(object, 64);
            const uint64_t preroll = LE64(object, 80) * 10000;
            if (play > preroll) call.Number(4, NumberFieldKind::TimeLength, Hundredths(play - preroll, kHundredNanosecondsPerSecond));
        } else if (IsGuid(object, kStreamProperties)) {
            if (IsGuid(object, kVideoMedia, 24) && !sawVideo) {
                sawVideo = true;
                call.Number(0, NumberFieldKind::XDots, LE(object, 78, 4));
                call.Number(1, NumberFieldKind::YDots, LE(object, 82, 4));
            } else if (IsGuid(object, kAudioMedia, 24)) {
                call.Number(2, NumberFieldKind::SamplingRate, LE(object, 82, 4));
            }
        } else if (IsGuid(object, kContentDescription) && size >= 34) {
            const uint32_t titleBytes = LE(object, 24, 2);
            if (titleBytes >= 2) {
                const std::vector<uint8_t> text = ReadBlock(call.reader, call.rec, at + 34, std::min<uint64_t>(titleBytes, size - 34));
                std::array<char, 256> utf8{};
                AppendUtf8Text(utf8, DecodeUtf16(text, ByteOrder::Little));
                if (utf8[0] != '\0') call.TextAtCursor(TextFieldKind::Title, utf8.data());
            }
        }
        at += size;
    }
    std::array<uint8_t, 16> next{};
    return at == headerEnd && ReadAt(call.reader, call.rec, at, next) == next.size() && next == kDataObject;
}

}  // namespace

Verdict InterpretShockwaveFlash(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t version = h.U8(3);
    const uint8_t kind = h.U8(0);
    if (!KnownSwfVersion(version) || (kind != 'C' && kind != 'F')) return Verdict::Reject;
    const bool compressed = kind == 'C';
    call.Number(0, NumberFieldKind::FormatVersion, uint32_t{version} * 100);
    call.Number(1, NumberFieldKind::ImageCompression, compressed ? kImageZlib : kImageUncompressed);
    // A compressed body that is no zlib stream leaves the pattern's word.
    const auto body = SwfBody(call, compressed);
    if (!body) return Verdict::Accept;
    call.RaiseAccuracy(Accuracy::High);
    StoreSwfFrame(call, *body);
    return Verdict::Accept;
}

Verdict InterpretWindowsMedia(Interpretation &call) {
    std::array<uint8_t, 4> tail{};
    if (call.ReadTail(tail) == tail.size()) {
        constexpr std::array<uint8_t, 4> kPadded = {0, 0, 0, 255}, kIndexed = {82, 154, 18, 70};
        if (tail == kPadded || tail == kIndexed) call.RaiseAccuracy(Accuracy::High);
    }
    if (ReadAsfHeader(call)) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// NuppelVideo: "NuppelVideo" (or "MythTV") and a zero, a version text, then
// little-endian fields: the picture width at 20 and height at 24, the
// aspect ratio and the frame rate as doubles at 40 and 48.
Verdict InterpretNuppelVideo(Interpretation &call) {
    const uint32_t width = call.header.LE32(20), height = call.header.LE32(24);
    if (width != 0 && height != 0) {
        call.Number(0, NumberFieldKind::XDots, width);
        call.Number(1, NumberFieldKind::YDots, height);
    }
    const uint64_t bits = call.header.LE32(48) | uint64_t{call.header.LE32(52)} << 32;
    double fps = 0;
    static_assert(sizeof fps == sizeof bits);
    std::memcpy(&fps, &bits, sizeof fps);
    if (std::isfinite(fps) && fps > 0 && fps < 1000) call.Number(2, NumberFieldKind::FramesPerSecond, static_cast<uint32_t>(std::lround(fps * 100)));
    return Verdict::Accept;
}

// GameCube THP: big-endian 16-bit fields: the frame period at 70, the
// picture width and height at 124 and 126, the audio rate at 194.
Verdict InterpretGameCubeMovie(Interpretation &call) {
    std::array<uint8_t, 2> field{};
    auto be16 = [&](uint64_t at) -> uint32_t {
        return ReadAt(call.reader, call.rec, at, field) == 2 ? uint32_t{field[0]} << 8 | field[1] : 0;
    };
    const uint32_t period = be16(70), width = be16(124), height = be16(126), audioRate = be16(194);
    if (width != 0 && height != 0 && period != 0) {
        call.Number(0, NumberFieldKind::XDots, width);
        call.Number(1, NumberFieldKind::YDots, height);
        call.Number(2, NumberFieldKind::FramesPerSecond, 1000000u / period);
        if (audioRate != 0) call.Number(3, NumberFieldKind::SamplingRate, audioRate);
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
