// MPEG-1 and MPEG-2 video: elementary video streams, which open with a
// sequence header (00 00 01 B3: 12-bit width and height, aspect and frame
// rate codes), and program streams, which are packs (00 00 01 BA, a system
// clock reference; MPEG-1 and MPEG-2 forms) of packets (00 00 01 and a
// stream id, a 16-bit length) carrying the elementary streams with their
// presentation time stamps. A DVD video object is an MPEG-2 program stream
// in packs of 2,048 bytes with navigation packets (private stream 2).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kMpegAnimation = 246;
constexpr int32_t kDvdVideoObject = 1212;

constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kGroupStart = 0xB8;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceExtension = 1;
constexpr uint64_t kDvdPackSize = 2048;

// Frame rates of the sequence header's four-bit code in hundredths of a
// frame per second; 0 marks the forbidden code 0 and the reserved 9 to 15.
constexpr std::array<uint32_t, 16> kFrameRates = {0,    2398, 2400, 2500, 2997, 3000, 5000, 5994,
                                                  6000, 0,    0,    0,    0,    0,    0,    0};

// How much of the start and of the end of a stream is read for the
// packets and time stamps.
constexpr std::size_t kHeadBlock = 64 * 1024;
constexpr std::size_t kTailBlock = 256 * 1024;
constexpr uint64_t kClockRate = 90000;
constexpr uint64_t kTimeStampWrap = uint64_t{1} << 33;

struct Sequence {
    uint32_t width = 0, height = 0;
    uint32_t frameRate = 0;  // hundredths; 0 for a forbidden code
};

// A sequence header at offset at of bytes (its start code included), with
// the MPEG-2 sequence extension when one follows it: two more bits of each
// picture dimension and a fraction (n + 1) / (d + 1) of the frame rate.
std::optional<Sequence> ParseSequence(std::span<const uint8_t> b, std::size_t at) {
    if (at + 8 > b.size()) return std::nullopt;
    Sequence s;
    s.width = uint32_t{b[at + 4]} << 4 | b[at + 5] >> 4;
    s.height = uint32_t{b[at + 5] & 15u} << 8 | b[at + 6];
    s.frameRate = kFrameRates[b[at + 7] & 15u];
    // The extension follows the 12-byte header and its quantiser matrices
    // (64 bytes each when present).
    std::size_t ext = at + 12;
    if (ext <= b.size() && (b[at + 11] & 2) != 0) ext += 64;
    if (ext <= b.size() && (b[ext - 1] & 1) != 0) ext += 64;
    if (ext + 10 <= b.size() && b[ext] == 0 && b[ext + 1] == 0 && b[ext + 2] == 1 && b[ext + 3] == kExtension &&
        (b[ext + 4] >> 4) == kSequenceExtension) {
        const uint8_t *e = b.data() + ext + 4;
        s.width |= ((uint32_t{e[1]} & 1u) << 1 | e[2] >> 7) << 12;
        s.height |= (uint32_t{e[2]} >> 5 & 3u) << 12;
        const uint32_t n = (e[5] >> 5 & 3u) + 1, d = (e[5] & 31u) + 1;
        s.frameRate = (s.frameRate * n + d / 2) / d;
    }
    return s;
}

bool StartCodeAt(std::span<const uint8_t> b, std::size_t at) {
    return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1;
}

// The first start code with the given id at or after from; npos when none.
std::size_t FindStartCode(std::span<const uint8_t> b, uint8_t id, std::size_t from = 0) {
    for (std::size_t at = from; at + 4 <= b.size(); ++at)
        if (b[at + 2] == 1 && b[at] == 0 && b[at + 1] == 0 && b[at + 3] == id) return at;
    return std::string_view::npos;
}

// The presentation time stamp of the packet at `at` (MPEG-2 and MPEG-1
// packet headers), if it has one.
std::optional<uint64_t> PacketTimeStamp(std::span<const uint8_t> b, std::size_t at) {
    const uint8_t id = b[at + 3];
    if (!(id == kPrivateStream1 || (id >= 0xC0 && id <= 0xEF))) return std::nullopt;
    std::size_t p = at + 6;
    if (p >= b.size()) return std::nullopt;
    std::size_t stamp;
    if ((b[p] & 0xC0) == 0x80) {  // MPEG-2: flags, header length, then the stamp
        if (p + 8 > b.size() || (b[p + 1] & 0x80) == 0) return std::nullopt;
        stamp = p + 3;
    } else {                      // MPEG-1: stuffing, buffer size, then the stamp
        int stuffing = 0;
        while (p < b.size() && b[p] == 0xFF && ++stuffing <= 16) ++p;
        if (p < b.size() && (b[p] & 0xC0) == 0x40) p += 2;
        if (p >= b.size() || (b[p] & 0xE0) != 0x20) return std::nullopt;
        stamp = p;
    }
    if (stamp + 5 > b.size()) return std::nullopt;
    const uint8_t *s = b.data() + stamp;
    if ((s[0] & 1) == 0 || (s[2] & 1) == 0 || (s[4] & 1) == 0) return std::nullopt;  // marker bits
    return (uint64_t{s[0]} >> 1 & 7u) << 30 | uint64_t{s[1]} << 22 | (uint64_t{s[2]} >> 1) << 15 |
           uint64_t{s[3]} << 7 | (uint64_t{s[4]} >> 1);
}

// The time stamps of the packets of a block, by stream: the first and the
// largest.
struct StreamStamps {
    std::optional<uint64_t> first, largest;
};
struct StampTable {
    std::array<StreamStamps, 256> streams{};
    void Add(uint8_t id, uint64_t pts) {
        StreamStamps &st = streams[id];
        if (!st.first) st.first = pts;
        if (!st.largest || pts > *st.largest) st.largest = pts;
    }
};
// With a reference stamp, a stamp far below it (by more than half the
// clock's range) counts as one that came after the clock wrapped.
StampTable TimeStamps(std::span<const uint8_t> b, std::optional<uint64_t> reference = std::nullopt) {
    StampTable t;
    for (std::size_t at = 0; at + 4 <= b.size(); ++at) {
        if (b[at + 2] != 1 || b[at] != 0 || b[at + 1] != 0) continue;
        if (auto pts = PacketTimeStamp(b, at)) {
            if (reference && *pts + kTimeStampWrap / 2 < *reference) *pts += kTimeStampWrap;
            t.Add(b[at + 3], *pts);
        }
    }
    return t;
}

// Walks the packs and packets that begin the stream: each pack header (12
// bytes in MPEG-1, 14 plus stuffing in MPEG-2) is followed by start codes
// whose lengths lead exactly to the next one. True when every start code
// inside the block is found where the one before it ends.
struct PackWalk {
    bool consistent = false;
    bool mpeg2 = false;
    bool navigation = false;     // private stream 2 packets (DVD navigation)
    bool privateStream = false;  // private stream 1 (DVD audio and subpictures)
    bool dvdPacks = true;        // every pack begins at a multiple of 2,048
};
PackWalk WalkPacks(std::span<const uint8_t> b) {
    PackWalk w;
    std::size_t at = 0;
    int units = 0;
    // A unit cut by the end of the block counts as whole.
    const auto cut = [&] { at = b.size(); };
    while (at < b.size()) {
        if (!StartCodeAt(b, at)) {
            if (at + 4 > b.size()) cut();
            break;
        }
        const uint8_t id = b[at + 3];
        std::size_t length;
        if (id == kPackHeader) {
            if (at % kDvdPackSize != 0) w.dvdPacks = false;
            if (at + 5 > b.size()) {
                cut();
                break;
            }
            if ((b[at + 4] & 0xC0) == 0x40) {
                w.mpeg2 = true;
                if (at + 14 > b.size()) {
                    cut();
                    break;
                }
                length = 14 + (b[at + 13] & 7u);
            } else if ((b[at + 4] & 0xF0) == 0x20) {
                length = 12;
            } else {
                return w;
            }
        } else if (id == kProgramEnd) {
            length = 4;
        } else if (id >= kSystemHeader) {
            if (at + 6 > b.size()) {
                cut();
                break;
            }
            length = 6 + (uint32_t{b[at + 4]} << 8 | b[at + 5]);
            if (id == kPrivateStream2) w.navigation = true;
            if (id == kPrivateStream1) w.privateStream = true;
        } else {
            return w;  // an elementary stream's start code where a packet belongs
        }
        at += length;
        ++units;
    }
    // The walk ends at the end of the block (a packet may run past it), at
    // a start code cut by it, or at trailing padding bytes.
    w.consistent = units >= 2 && (at >= b.size() || b[at] == 0xFF);
    return w;
}

Verdict CheckEndMark(Interpretation &call, uint8_t first) {
    std::array<uint8_t, 4> tail{};
    if (call.ReadTail(tail) != tail.size() || tail[0] != 0 || tail[1] != 0 || tail[2] != 1) return Verdict::Accept;
    if ((first == kSequenceHeader && tail[3] == kSequenceEnd) || (first == kPackHeader && tail[3] == kProgramEnd))
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

void StoreSequence(Interpretation &call, const Sequence &s) {
    call.Number(0, NumberFieldKind::XDots, s.width);
    call.Number(1, NumberFieldKind::YDots, s.height);
    if (s.frameRate != 0) call.Number(2, NumberFieldKind::FramesPerSecond, s.frameRate);
}

// The play time of a program stream: from the earliest first time stamp of
// any stream near the start to the latest end of any stream near the end,
// where the video ends one frame after its largest stamp and other streams
// at theirs (an audio packet holds an unknown number of frames); a clock
// that wrapped at 2^33 in between is unwrapped.
void StorePlayTime(Interpretation &call, std::span<const uint8_t> head, uint32_t frameRate) {
    const StampTable start = TimeStamps(head);
    std::optional<uint64_t> first;
    for (const StreamStamps &st : start.streams)
        if (st.first && (!first || *st.first < *first)) first = st.first;
    if (!first) return;
    const uint64_t size = call.FileSize();
    const uint64_t tailAt = size > kTailBlock ? size - kTailBlock : 0;
    const std::vector<uint8_t> tailBytes = ReadBlock(call.reader, call.rec, tailAt, kTailBlock);
    const StampTable end = TimeStamps(tailBytes, first);
    const uint64_t frame = frameRate != 0 ? kClockRate * 100 / frameRate : 0;
    std::optional<uint64_t> last;
    for (std::size_t id = 0; id < end.streams.size(); ++id) {
        const StreamStamps &st = end.streams[id];
        if (!st.largest) continue;
        uint64_t stop = *st.largest;
        if (id >= 0xE0 && id <= 0xEF) stop += frame;
        if (!last || stop > *last) last = stop;
    }
    if (!last || *last <= *first) return;
    call.Number(3, NumberFieldKind::TimeLength, Hundredths(*last - *first, kClockRate));
}

}  // namespace

Verdict InterpretMpegVideo(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t first = h.U8(3);
    if (call.Format() != kMpegAnimation) return CheckEndMark(call, first);

    if ((h.U8(4) == 0 && h.U8(5) == 0) || (h.U8(5) == 0 && h.U8(6) == 0)) return Verdict::Reject;
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, 0, kHeadBlock);
    if (h.U8(2) == 1 && first == kSequenceHeader) {
        const auto s = ParseSequence(head, 0);
        // A frame rate code of 0 or 9 to 15 is forbidden: no video stream.
        if (!s || s->frameRate == 0) return Verdict::Reject;
        StoreSequence(call, *s);
        // A sequence header followed by a group of pictures or a picture.
        const std::size_t picture = std::min(FindStartCode(head, kGroupStart, 12), FindStartCode(head, kPictureStart, 12));
        if (picture != std::string_view::npos) call.RaiseAccuracy(Accuracy::High);
        return CheckEndMark(call, first);
    }
    if (first == kPackHeader) {
        const PackWalk walk = WalkPacks(head);
        if (walk.consistent) call.RaiseAccuracy(Accuracy::High);
        uint32_t frameRate = 0;
        if (const std::size_t at = FindStartCode(head, kSequenceHeader); at != std::string_view::npos) {
            if (const auto s = ParseSequence(head, at); s && s->width != 0 && s->height != 0) {
                StoreSequence(call, *s);
                frameRate = s->frameRate;
            }
        }
        StorePlayTime(call, head, frameRate);
        if (walk.consistent && walk.mpeg2 && walk.dvdPacks && (walk.navigation || walk.privateStream))
            call.Refine(kDvdVideoObject);
    }
    return CheckEndMark(call, first);
}

}  // namespace zv::interp
