// QuickTime movies and the ISO base media files that grew from them (MP4),
// walked atom by atom: each atom is a 32-bit big-endian size and a
// four-character type; size 1 puts a 64-bit size after the type, size 0 runs
// the atom to the end of what holds it. The movie atom "moov" holds the movie
// header "mvhd" (time scale and duration) and one "trak" per track, whose
// "tkhd" gives the picture size, and whose "mdia" holds the media header
// "mdhd", the handler "hdlr" (vide, soun) and the sample table with its
// time-to-sample atom "stts" (the frame count). The title is the "udta"
// atom's "©nam", in the QuickTime form (length, language, text) or the
// iTunes form (a "meta" list "ilst" whose "©nam" holds a "data" atom).
#include "engine/interpreters/movie_atoms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/media_text.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

constexpr int32_t kQuickTimeMovie = 236;
// Atoms visited before the walk gives up (a file of empty atoms), and how
// deep containers may nest.
constexpr int kMostAtoms = 20000;
constexpr int kMostDepth = 10;
// Time-to-sample entries added up for a frame count.
constexpr uint64_t kMostTimeEntries = 16384;
constexpr uint32_t kSingleByteCharacterSet = 8;

struct Atom {
    uint64_t start = 0;
    uint64_t body = 0;  // where its content begins
    uint64_t end = 0;   // one past its last byte
    std::string_view type;
    std::array<char, 4> typeBytes{};
};

struct Track {
    std::string handler;
    uint32_t width = 0, height = 0;
    uint64_t mediaScale = 0, mediaDuration = 0;
    uint64_t samples = 0;
};

class MovieWalk {
public:
    explicit MovieWalk(Interpretation &call) : call_(call) {}

    // Walks the atoms of [0, file size); false when the first atom is no
    // atom at all.
    bool Run() {
        const uint64_t size = call_.FileSize();
        Atom first;
        if (!ReadAtom(0, size, first)) return false;
        Walk(0, size, 0, "");
        return true;
    }

    bool verified = false;     // an atom of the movie structure lay whole inside the file
    uint64_t timeScale = 0, duration = 0;
    bool haveDuration = false;
    uint32_t width = 0, height = 0;
    uint32_t frameRate = 0;    // hundredths
    std::string title;

private:
    // Reads the header of the atom at p inside [p, limit); false when no
    // whole atom header lies there or its size is impossible.
    bool ReadAtom(uint64_t p, uint64_t limit, Atom &atom) {
        std::array<uint8_t, 16> head{};
        const std::size_t got = ReadAt(call_.reader, call_.rec, p, head);
        if (got < 8 || limit - p < 8) return false;
        uint64_t size = uint64_t{head[0]} << 24 | uint64_t{head[1]} << 16 | uint64_t{head[2]} << 8 | head[3];
        uint64_t headerSize = 8;
        if (size == 1) {
            if (got < 16) return false;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[static_cast<std::size_t>(i)];
            headerSize = 16;
            if (size < headerSize) return false;
        } else if (size == 0) {
            size = limit - p;
        } else if (size < 8) {
            return false;
        }
        atom.start = p;
        atom.body = p + headerSize;
        // An atom that claims more than its holder has is cut at the holder's
        // end: a movie cut short still shows what it holds.
        atom.end = size > limit - p ? limit : p + size;
        std::copy(head.begin() + 4, head.begin() + 8, atom.typeBytes.begin());
        atom.type = std::string_view(atom.typeBytes.data(), 4);
        wholeInside_ = size <= limit - p;
        return atom.body <= atom.end;
    }

    template <std::size_t N>
    bool ReadBody(const Atom &atom, uint64_t offset, std::array<uint8_t, N> &dest) {
        if (atom.end - atom.body < offset + N) return false;
        return ReadAt(call_.reader, call_.rec, atom.body + offset, dest) == N;
    }

    static uint64_t BE(std::span<const uint8_t> bytes) {
        uint64_t v = 0;
        for (const uint8_t b : bytes) v = v << 8 | b;
        return v;
    }

    void Walk(uint64_t p, uint64_t end, int depth, std::string_view parent) {
        while (p < end) {
            if (++atoms_ > kMostAtoms || ((atoms_ & 0x3FF) == 0 && engine::StopRequested())) {
                atoms_ = kMostAtoms + 1;
                return;
            }
            Atom atom;
            if (!ReadAtom(p, end, atom)) return;
            const bool whole = wholeInside_;
            Visit(atom, whole, depth, parent);
            if (atoms_ > kMostAtoms) return;
            p = atom.end;
        }
    }

    void Visit(const Atom &atom, bool whole, int depth, std::string_view parent) {
        const std::string_view t = atom.type;
        static constexpr std::array<std::string_view, 13> kKnown = {
            "moov", "trak", "mvhd", "tkhd", "mdat", "iods", "tref", "edts", "udta", "free", "cmov", "wide", "mdia"};
        if (whole && std::find(kKnown.begin(), kKnown.end(), t) != kKnown.end()) verified = true;

        if (depth < kMostDepth) {
            if (t == "moov" || t == "mdia" || t == "minf" || t == "stbl" || t == "udta" || t == "ilst") {
                Walk(atom.body, atom.end, depth + 1, t);
                return;
            }
            if (t == "trak") {
                tracks_.emplace_back();
                Walk(atom.body, atom.end, depth + 1, t);
                FinishTrack(tracks_.back());
                return;
            }
            // The iTunes "meta" atom has a version and flags before its atoms.
            if (t == "meta" && parent == "udta") {
                Walk(atom.body + 4, atom.end, depth + 1, t);
                return;
            }
        }
        if (t == "mvhd") ReadMovieHeader(atom);
        else if (t == "tkhd" && !tracks_.empty()) ReadTrackHeader(atom, tracks_.back());
        else if (t == "mdhd" && !tracks_.empty()) ReadMediaHeader(atom, tracks_.back());
        else if (t == "hdlr" && parent == "mdia" && !tracks_.empty()) ReadHandler(atom, tracks_.back());
        else if (t == "stts" && !tracks_.empty()) ReadTimeToSample(atom, tracks_.back());
        else if (t == "\xa9nam" && title.empty()) ReadTitle(atom, parent);
    }

    void ReadMovieHeader(const Atom &atom) {
        std::array<uint8_t, 32> b{};
        const std::size_t have = std::min<uint64_t>(b.size(), atom.end - atom.body);
        if (have < 20 || ReadAt(call_.reader, call_.rec, atom.body, std::span(b).first(have)) != have) return;
        const std::span<const uint8_t> s(b);
        if (b[0] == 1) {
            if (have < 32) return;
            timeScale = BE(s.subspan(20, 4));
            duration = BE(s.subspan(24, 8));
            haveDuration = duration != ~uint64_t{0};
        } else {
            timeScale = BE(s.subspan(12, 4));
            duration = BE(s.subspan(16, 4));
            haveDuration = duration != 0xFFFFFFFF;
        }
    }

    void ReadTrackHeader(const Atom &atom, Track &track) {
        std::array<uint8_t, 1> version{};
        if (!ReadBody(atom, 0, version)) return;
        std::array<uint8_t, 8> size{};
        if (!ReadBody(atom, version[0] == 1 ? 88 : 76, size)) return;
        // 16.16 fixed-point width and height: the integer parts.
        track.width = static_cast<uint32_t>(BE(std::span(size).first(2)));
        track.height = static_cast<uint32_t>(BE(std::span(size).subspan(4, 2)));
    }

    void ReadMediaHeader(const Atom &atom, Track &track) {
        std::array<uint8_t, 32> b{};
        const std::size_t have = std::min<uint64_t>(b.size(), atom.end - atom.body);
        if (have < 20 || ReadAt(call_.reader, call_.rec, atom.body, std::span(b).first(have)) != have) return;
        const std::span<const uint8_t> s(b);
        if (b[0] == 1) {
            if (have < 32) return;
            track.mediaScale = BE(s.subspan(20, 4));
            track.mediaDuration = BE(s.subspan(24, 8));
        } else {
            track.mediaScale = BE(s.subspan(12, 4));
            track.mediaDuration = BE(s.subspan(16, 4));
        }
    }

    void ReadHandler(const Atom &atom, Track &track) {
        std::array<uint8_t, 4> subtype{};
        if (ReadBody(atom, 8, subtype)) track.handler.assign(subtype.begin(), subtype.end());
    }

    void ReadTimeToSample(const Atom &atom, Track &track) {
        std::array<uint8_t, 4> count{};
        if (!ReadBody(atom, 4, count)) return;
        const uint64_t entries = std::min<uint64_t>(std::min<uint64_t>(BE(count), kMostTimeEntries), (atom.end - atom.body - 8) / 8);
        const std::vector<uint8_t> table = ReadBlock(call_.reader, call_.rec, atom.body + 8, entries * 8);
        track.samples = 0;
        for (std::size_t at = 0; at + 8 <= table.size(); at += 8) track.samples += BE(std::span(table).subspan(at, 4));
    }

    void ReadTitle(const Atom &atom, std::string_view parent) {
        std::vector<uint8_t> text;
        if (parent == "udta") {
            // QuickTime user data text: LE16 length, language code, text.
            std::array<uint8_t, 4> head{};
            if (!ReadBody(atom, 0, head)) return;
            const uint64_t length = std::min<uint64_t>(BE(std::span(head).first(2)), 255);
            text = ReadBlock(call_.reader, call_.rec, atom.body + 4, std::min<uint64_t>(length, atom.end - atom.body - 4));
        } else if (parent == "ilst") {
            // A "data" atom: its header, a type word and a locale word, the text.
            Atom data;
            if (!ReadAtom(atom.body, atom.end, data) || data.type != "data" || data.end - data.body < 8) return;
            text = ReadBlock(call_.reader, call_.rec, data.body + 8, std::min<uint64_t>(data.end - data.body - 8, 255));
        }
        title = Latin1OrUtf8(TrimBlanks(std::string_view(reinterpret_cast<const char *>(text.data()), text.size())));
    }

    void FinishTrack(const Track &track) {
        const bool video = track.handler == "vide";
        if (width == 0 && track.width != 0 && track.height != 0 && (video || track.handler.empty())) {
            width = track.width;
            height = track.height;
        }
        if (frameRate == 0 && video && track.samples != 0)
            frameRate = HundredthsPerSecond(track.samples, track.mediaDuration, track.mediaScale);
    }

    Interpretation &call_;
    int atoms_ = 0;
    bool wholeInside_ = false;
    std::vector<Track> tracks_;
};

}  // namespace

bool ReadMovieAtoms(Interpretation &call) {
    MovieWalk walk(call);
    if (!walk.Run()) return false;
    if (walk.verified) call.RaiseAccuracy(Accuracy::High);
    if (walk.width != 0) {
        call.Number(0, NumberFieldKind::XDots, walk.width);
        call.Number(1, NumberFieldKind::YDots, walk.height);
    }
    if (walk.haveDuration && walk.timeScale != 0)
        call.Number(2, NumberFieldKind::TimeLength, Hundredths(walk.duration, walk.timeScale));
    if (walk.frameRate != 0) call.Number(4, NumberFieldKind::FramesPerSecond, walk.frameRate);
    if (!walk.title.empty()) call.TextAtCursor(TextFieldKind::Title, walk.title);
    return true;
}

Verdict InterpretQuickTime(Interpretation &call) {
    if (call.Format() == kQuickTimeMovie) call.Number(3, NumberFieldKind::CharacterSet, kSingleByteCharacterSet);
    return ReadMovieAtoms(call) ? Verdict::Accept : Verdict::Reject;
}

// A QuickTime image opens with an atom (its size, then "idsc" or "idat"):
// a file whose first size word and type word hold no zero byte at all is no
// such atom.
Verdict InterpretQuickTimeImage(Interpretation &call) {
    const ByteView &h = call.header;
    for (const std::size_t at : {0, 1, 2, 3, 8, 9, 10, 11})
        if (h.U8(at) == 0) return Verdict::Accept;
    return Verdict::Reject;
}

}  // namespace zv::interp
