// MPEG audio (layers I to III of MPEG-1, MPEG-2 and MPEG 2.5) with its ID3
// tags. A bare stream must start with a possible frame header; a file that
// starts with an ID3 version 2 tag has its text frames read (title, artist,
// album, genre, composer, year, track, length); every file has its first
// frame decoded into sound metadata and an ID3 version 1 tag at its end read.
//
// The version 2 tag is read as a sequence of frames, never searched for
// frame names, so a name inside a picture or a comment is never taken for a
// frame; unsynchronisation is undone and texts in ISO-8859-1, UTF-16 (either
// byte order) and UTF-8 become UTF-8. Every read goes through ReadAt and
// ReadBlock, which stop at the end of the file.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_text.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kFormatId3v1 = 349;
constexpr int32_t kFormatAlbumWrap = 1561;
constexpr int32_t kFormatAdts = 2419;      // Advanced Audio Coding ADTS Sound
constexpr int32_t kFormatMusepack = 1535;  // Musepack Audio

// Slots of the number fields.
constexpr int kSlotSoundBits = 0;
constexpr int kSlotChannels = 1;
constexpr int kSlotRate = 2;
constexpr int kSlotCompression = 3;
constexpr int kSlotTrack = 4;
constexpr int kSlotVersion = 5;
constexpr int kSlotCharacterSet = 6;
constexpr int kSlotTime = 7;

// How much of a version 2 tag is read: text frames come first in the tags of
// every common writer, pictures later.
constexpr std::size_t kTagReadLimit = 1 << 20;
constexpr std::size_t kFrameTextLimit = 1024;
// How far past the tag the first audio frame is looked for.
constexpr std::size_t kFrameSearchWindow = 4096;
constexpr std::size_t kVersion1TagSize = 128;

constexpr std::array<std::string_view, 148> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap", "Top 40", "Christian Rap",
    "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes",
    "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fast-Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avant garde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech",
    "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House", "Dance Hall", "Goa",
    "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "Brit Pop", "Negerpunk", "Polska Punk",
    "Beat", "Christian Gangsta", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Chorus",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
};

bool Collecting(const Interpretation &call) { return (call.rec.dwMetadata & ZV_META_COLLECT) != 0; }

void SetSlot(Interpretation &call, int slot, NumberFieldKind kind, uint32_t value) {
    if (!Collecting(call)) return;
    call.rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
    call.rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
}
bool SlotEmpty(const Interpretation &call, int slot) { return call.rec.NumberFields[slot].nKind == 0; }

bool HasText(const FileIdRecord &rec, TextFieldKind kind) {
    for (const auto &f : rec.TextFields)
        if (f.szText[0] != '\0' && f.nKind == static_cast<int32_t>(kind)) return true;
    return false;
}

// The leading decimal digits of a text (0 when there are none).
uint32_t LeadingNumber(std::string_view text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// ---- MPEG audio frame headers -------------------------------------------------

struct FrameHeader {
    uint8_t versionBits = 1;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5
    uint8_t layer = 0;        // 1..3
    bool crc = false;
    uint32_t bitRate = 0;     // bits per second; 0 for the free format
    uint32_t sampleRate = 0;
    bool padded = false;
    bool mono = false;

    uint32_t SamplesPerFrame() const {
        if (layer == 1) return 384;
        return layer == 3 && versionBits != 3 ? 576 : 1152;
    }
    // Bytes of the frame, header included; 0 for the free format.
    uint32_t Length() const {
        if (bitRate == 0 || sampleRate == 0) return 0;
        if (layer == 1) return (12 * bitRate / sampleRate + (padded ? 1 : 0)) * 4;
        return SamplesPerFrame() / 8 * bitRate / sampleRate + (padded ? 1 : 0);
    }
    // The sound compression code of the version and layer.
    uint32_t CompressionCode() const {
        static constexpr uint8_t kCodes[4][3] = {{22, 23, 17}, {0, 0, 0}, {20, 21, 16}, {13, 14, 15}};
        return kCodes[versionBits][layer - 1];
    }
};

// The header in four bytes, or nothing when it is impossible: no sync, the
// reserved version or layer, the bad bit-rate index, the reserved sampling
// rate or the reserved emphasis.
std::optional<FrameHeader> ParseFrameHeader(ByteView b) {
    if (!b.Has(0, 4) || b.U8(0) != 0xFF || (b.U8(1) & 0xE0) != 0xE0) return std::nullopt;
    FrameHeader h;
    h.versionBits = (b.U8(1) >> 3) & 3;
    const uint8_t layerBits = (b.U8(1) >> 1) & 3;
    const uint8_t rateIndex = b.U8(2) >> 4;
    const uint8_t sampleIndex = (b.U8(2) >> 2) & 3;
    if (h.versionBits == 1 || layerBits == 0 || rateIndex == 15 || sampleIndex == 3 || (b.U8(3) & 3) == 2)
        return std::nullopt;
    h.layer = static_cast<uint8_t>(4 - layerBits);
    h.crc = (b.U8(1) & 1) == 0;
    h.padded = (b.U8(2) & 2) != 0;
    h.mono = b.U8(3) >= 0xC0;

    // Kilobits per second by index 1..14.
    static constexpr uint16_t kRates[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
    };
    const int table = h.versionBits == 3 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    if (rateIndex != 0) h.bitRate = kRates[table][rateIndex - 1] * 1000u;
    static constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};
    const uint32_t divisor = h.versionBits == 3 ? 1 : (h.versionBits == 2 ? 2 : 4);
    h.sampleRate = kSampleRates[sampleIndex] / divisor;
    return h;
}

struct FirstFrame {
    uint64_t offset = 0;
    FrameHeader header;
};

// The first frame at `start`; a tag's padding may run past its declared size,
// so when none stands there the frames are looked for a little further on,
// where one must be followed by another to count.
std::optional<FirstFrame> FindFirstFrame(Interpretation &call, uint64_t start, bool searchOn) {
    const std::vector<uint8_t> window =
        ReadBlock(call.reader, call.rec, start, searchOn ? kFrameSearchWindow : 4);
    const ByteView w(window);
    if (auto h = ParseFrameHeader(ByteView(w.bytes().subspan(0, std::min<std::size_t>(4, w.size())))))
        return FirstFrame{start, *h};
    if (!searchOn) return std::nullopt;
    for (std::size_t i = 1; i + 4 <= window.size(); ++i) {
        if (window[i] != 0xFF) continue;
        const auto h = ParseFrameHeader(ByteView(w.bytes().subspan(i, 4)));
        if (!h || h->Length() == 0) continue;
        std::array<uint8_t, 4> next{};
        if (ReadAt(call.reader, call.rec, start + i + h->Length(), next) != next.size()) continue;
        if (ParseFrameHeader(ByteView(next))) return FirstFrame{start + i, *h};
    }
    return std::nullopt;
}

// The number of frames that a Xing or Info header in the first frame
// declares (written by LAME and other encoders of variable bit rates), or 0.
uint32_t DeclaredFrames(Interpretation &call, const FirstFrame &first) {
    const FrameHeader &h = first.header;
    if (h.layer != 3) return 0;
    const uint32_t sideInfo = h.versionBits == 3 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    std::array<uint8_t, 12> b{};
    if (ReadAt(call.reader, call.rec, first.offset + 4 + (h.crc ? 2 : 0) + sideInfo, b) != b.size()) return 0;
    const ByteView v(b);
    if (!v.Matches(0, "Xing") && !v.Matches(0, "Info")) return 0;
    return (v.BE32(4) & 1) != 0 ? v.BE32(8) : 0;
}

void StoreSound(Interpretation &call, const FirstFrame &first, uint64_t audioBytes) {
    const FrameHeader &h = first.header;
    SetSlot(call, kSlotSoundBits, NumberFieldKind::SoundBits, 16);
    if (SlotEmpty(call, kSlotChannels)) SetSlot(call, kSlotChannels, NumberFieldKind::SoundChannels, h.mono ? 1 : 2);
    SetSlot(call, kSlotCompression, NumberFieldKind::SoundCompression, h.CompressionCode());
    SetSlot(call, kSlotRate, NumberFieldKind::SamplingRate, h.sampleRate);
    if (!SlotEmpty(call, kSlotTime) || !Collecting(call)) return;
    // Play time: exact from a declared frame count, otherwise estimated from
    // the bit rate of the first frame in whole seconds.
    uint64_t hundredths = 0;
    if (const uint32_t frames = DeclaredFrames(call, first); frames != 0)
        hundredths = uint64_t{frames} * h.SamplesPerFrame() * 100 / h.sampleRate;
    else if (h.bitRate != 0)
        hundredths = audioBytes / (h.bitRate / 8) * 100;
    if (hundredths != 0 && hundredths <= UINT32_MAX) SetSlot(call, kSlotTime, NumberFieldKind::TimeLength, static_cast<uint32_t>(hundredths));
}

// ---- ID3 version 2 tags -------------------------------------------------------

uint32_t SyncSafe(ByteView b, std::size_t at) {
    return (b.U8(at) & 0x7Fu) << 21 | (b.U8(at + 1) & 0x7Fu) << 14 | (b.U8(at + 2) & 0x7Fu) << 7 | (b.U8(at + 3) & 0x7Fu);
}

// Undoes unsynchronisation: a zero byte that follows 0xFF was inserted.
std::vector<uint8_t> Resynchronise(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return out;
}

// The first value of a text frame's body (encoding byte, then the text) as
// UTF-8, cut at a control character, without blanks at its ends.
std::string FrameText(std::span<const uint8_t> body) {
    if (body.empty()) return {};
    const uint8_t encoding = body[0];
    std::span<const uint8_t> text = body.subspan(1, std::min(body.size() - 1, kFrameTextLimit));
    std::string utf8;
    switch (encoding) {
    case 1: {  // UTF-16 after a byte order mark; little-endian without one
        ByteOrder order = ByteOrder::Little;
        if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) order = ByteOrder::Big;
        if (text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF)))
            text = text.subspan(2);
        utf8 = zv::plat::Utf16ToUtf8(DecodeUtf16(text, order, kFrameTextLimit));
        break;
    }
    case 2:
        utf8 = zv::plat::Utf16ToUtf8(DecodeUtf16(text, ByteOrder::Big, kFrameTextLimit));
        break;
    case 3: {
        const std::string_view raw(reinterpret_cast<const char *>(text.data()), text.size());
        utf8 = Latin1OrUtf8(raw.substr(0, raw.find('\0')));
        break;
    }
    default: {
        const std::string_view raw(reinterpret_cast<const char *>(text.data()), text.size());
        utf8 = Latin1OrUtf8(raw.substr(0, raw.find('\0')));
        break;
    }
    }
    std::size_t end = 0;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x20) ++end;
    return std::string(TrimBlanks(std::string_view(utf8).substr(0, end)));
}

// A genre as ID3 writes it: "(17)", "(17)Rock", "17" or a name; the numbers
// stand for the names of the version 1 list, RX and CR for remix and cover.
std::string GenreName(std::string_view text) {
    if (text.size() >= 3 && text[0] == '(' && text.find(')') != std::string_view::npos) {
        const std::size_t close = text.find(')');
        const std::string_view code = text.substr(1, close - 1);
        const std::string_view refinement = TrimBlanks(text.substr(close + 1));
        if (!refinement.empty()) return std::string(refinement);
        if (code == "RX") return "Remix";
        if (code == "CR") return "Cover";
        text = code;
    }
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        const uint32_t index = LeadingNumber(text);
        return index < kGenres.size() ? std::string(kGenres[index]) : std::string();
    }
    return std::string(text);
}

// The frames this routine reads, by their names in versions 2.3 and 2.4 and in
// version 2.2.
enum class FrameRole { Title, Artist, Album, Genre, Composer, Year, Track, Length, Count };
struct FrameName {
    std::string_view name;
    FrameRole role;
};
constexpr std::array kFrameNames = {
    FrameName{"TIT2", FrameRole::Title},    FrameName{"TT2", FrameRole::Title},
    FrameName{"TPE1", FrameRole::Artist},   FrameName{"TP1", FrameRole::Artist},
    FrameName{"TALB", FrameRole::Album},    FrameName{"TAL", FrameRole::Album},
    FrameName{"TCON", FrameRole::Genre},    FrameName{"TCO", FrameRole::Genre},
    FrameName{"TCOM", FrameRole::Composer}, FrameName{"TCM", FrameRole::Composer},
    FrameName{"TYER", FrameRole::Year},     FrameName{"TDRC", FrameRole::Year},
    FrameName{"TYE", FrameRole::Year},      FrameName{"TRCK", FrameRole::Track},
    FrameName{"TRK", FrameRole::Track},     FrameName{"TLEN", FrameRole::Length},
    FrameName{"TLE", FrameRole::Length},
};

struct TagTexts {
    std::array<std::string, static_cast<std::size_t>(FrameRole::Count)> values;
    std::array<bool, static_cast<std::size_t>(FrameRole::Count)> seen{};
    std::string &operator[](FrameRole role) { return values[static_cast<std::size_t>(role)]; }
    bool anySeen() const {
        for (const bool s : seen)
            if (s) return true;
        return false;
    }
};

bool FrameNameChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Walks the frames of a version 2.2, 2.3 or 2.4 tag whose bytes (after the
// 10-byte tag header) are `body`.
TagTexts ReadFrames(std::vector<uint8_t> body, uint8_t version, uint8_t flags) {
    TagTexts texts;
    const bool wholeTagUnsynchronised = (flags & 0x80) != 0;
    if (wholeTagUnsynchronised && version < 4) body = Resynchronise(body);
    const ByteView b(body);
    std::size_t at = 0;
    if ((flags & 0x40) != 0 && version >= 3) {  // extended header
        at = version == 3 ? 4 + std::size_t{b.BE32(0)} : std::size_t{SyncSafe(b, 0)};
    }
    const std::size_t idLength = version == 2 ? 3 : 4;
    const std::size_t headLength = version == 2 ? 6 : 10;
    while (b.Has(at, headLength)) {
        const std::string_view id = b.Text(at, idLength);
        bool valid = true;
        for (const char c : id) valid = valid && FrameNameChar(static_cast<uint8_t>(c));
        if (!valid) break;  // padding, or the end of the frames
        const std::size_t size = version == 2   ? (std::size_t{b.U8(at + 3)} << 16 | std::size_t{b.U8(at + 4)} << 8 | b.U8(at + 5))
                                 : version == 3 ? std::size_t{b.BE32(at + 4)}
                                                : std::size_t{SyncSafe(b, at + 4)};
        const uint8_t format = version == 2 ? 0 : b.U8(at + 9);
        const std::size_t start = at + headLength;
        if (size > body.size() - start) break;  // a frame running past the tag
        at = start + size;

        const auto known = std::find_if(kFrameNames.begin(), kFrameNames.end(),
                                        [&](const FrameName &n) { return n.name == id; });
        if (known == kFrameNames.end()) continue;
        const auto role = static_cast<std::size_t>(known->role);
        if (texts.seen[role]) continue;
        texts.seen[role] = true;

        std::span<const uint8_t> frame(body.data() + start, size);
        std::vector<uint8_t> resynchronised;
        if (version == 3 && (format & 0xC0) != 0) continue;  // compressed or encrypted
        if (version == 4) {
            if ((format & 0x0C) != 0) continue;  // compressed or encrypted
            if ((format & 0x40) != 0) frame = frame.subspan(std::min<std::size_t>(1, frame.size()));  // group
            if ((format & 0x01) != 0) frame = frame.subspan(std::min<std::size_t>(4, frame.size()));  // data length
            if ((format & 0x02) != 0 || wholeTagUnsynchronised) {
                resynchronised = Resynchronise(frame);
                frame = resynchronised;
            }
        } else if (version == 3 && (format & 0x20) != 0) {
            frame = frame.subspan(std::min<std::size_t>(1, frame.size()));  // group
        }
        texts.values[role] = FrameText(frame);
    }
    return texts;
}

struct Version2Tag {
    uint64_t size = 0;      // header, frames, padding and footer
    bool knownFrames = false;
};

// The format of a non-MPEG stream that starts at `at`, or 0: an ADTS frame
// header (sync FFF, layer 0, a sampling index below 13), a Musepack SV7
// header "MP+" or an SV8 stream "MPCK".
int32_t OtherAudioAfterTag(Interpretation &call, uint64_t at) {
    std::array<uint8_t, 4> b{};
    if (ReadAt(call.reader, call.rec, at, b) != b.size()) return 0;
    if (b[0] == 0xFF && (b[1] & 0xF6) == 0xF0 && ((b[2] >> 2) & 0x0F) < 13) return kFormatAdts;
    if ((b[0] == 'M' && b[1] == 'P' && b[2] == '+') || (b[0] == 'M' && b[1] == 'P' && b[2] == 'C' && b[3] == 'K'))
        return kFormatMusepack;
    return 0;
}

// Reads a version 2 tag at the start of the file.
Version2Tag ReadVersion2Tag(Interpretation &call) {
    const ByteView h = call.header;
    const uint8_t version = h.U8(3);
    const uint8_t flags = h.U8(5);
    Version2Tag tag;
    tag.size = 10 + uint64_t{SyncSafe(h, 6)};
    if (version >= 4 && (flags & 0x10) != 0) tag.size += 10;  // footer
    SetSlot(call, kSlotVersion, NumberFieldKind::FormatVersion, version * 100u + h.U8(4));
    if (version < 2 || version > 4) return tag;

    TagTexts texts = ReadFrames(
        ReadBlock(call.reader, call.rec, 10, std::min<uint64_t>(tag.size - 10, kTagReadLimit)), version, flags);
    tag.knownFrames = texts.anySeen();
    if (!Collecting(call)) return tag;

    if (const uint32_t ms = LeadingNumber(texts[FrameRole::Length]); ms / 10 != 0 && SlotEmpty(call, kSlotTime))
        SetSlot(call, kSlotTime, NumberFieldKind::TimeLength, ms / 10);
    if (const uint32_t track = LeadingNumber(texts[FrameRole::Track]); track != 0 && SlotEmpty(call, kSlotTrack))
        SetSlot(call, kSlotTrack, NumberFieldKind::TrackNumber, track);
    texts[FrameRole::Genre] = GenreName(texts[FrameRole::Genre]);
    const std::pair<FrameRole, TextFieldKind> order[] = {
        {FrameRole::Title, TextFieldKind::Title},       {FrameRole::Artist, TextFieldKind::Artist},
        {FrameRole::Album, TextFieldKind::Album},       {FrameRole::Genre, TextFieldKind::Genre},
        {FrameRole::Composer, TextFieldKind::AuthorFrom}, {FrameRole::Year, TextFieldKind::DateCreatedSent},
    };
    for (const auto &[role, kind] : order)
        if (!texts[role].empty()) call.TextAtCursor(kind, texts[role]);
    return tag;
}

// ---- ID3 version 1 tags -------------------------------------------------------

// Reads the 128-byte tag that ends the file; true when there is one. Fields
// a version 2 tag already gave are not repeated.
bool ReadVersion1Tag(Interpretation &call) {
    if (call.FileSize() <= kVersion1TagSize) return false;
    const std::vector<uint8_t> tag =
        ReadBlock(call.reader, call.rec, call.FileSize() - kVersion1TagSize, kVersion1TagSize);
    const ByteView t(tag);
    if (!t.Has(0, kVersion1TagSize) || !t.Matches(0, "TAG")) return false;
    call.RaiseAccuracy(Accuracy::High);
    if (!Collecting(call)) return true;

    struct Field {
        std::size_t offset;
        std::size_t length;
        TextFieldKind kind;
    };
    constexpr Field kFields[] = {{3, 30, TextFieldKind::Title},  {33, 30, TextFieldKind::Artist},
                                 {63, 30, TextFieldKind::Album}, {93, 4, TextFieldKind::DateCreatedSent},
                                 {97, 30, TextFieldKind::Comments}};
    for (const Field &f : kFields) {
        if (HasText(call.rec, f.kind)) continue;
        const std::string text = std::string(TrimBlanks(
            [&] {
                std::string_view raw = t.Text(f.offset, f.length);
                raw = raw.substr(0, raw.find_first_of(std::string_view("\0\3\7\10\11\32\377", 7)));
                return raw;
            }()));
        if (!text.empty()) call.TextAtCursor(f.kind, Latin1OrUtf8(text));
    }
    // Version 1.1: a zero byte before the last byte of the comment, which then
    // holds the track number.
    if (t.U8(125) == 0 && t.U8(126) != 0 && SlotEmpty(call, kSlotTrack))
        SetSlot(call, kSlotTrack, NumberFieldKind::TrackNumber, t.U8(126));
    if (t.U8(127) < kGenres.size() && !HasText(call.rec, TextFieldKind::Genre))
        call.TextAtCursor(TextFieldKind::Genre, kGenres[t.U8(127)]);
    return true;
}

// A bare stream of layer I or II: its two sync bytes are more common at the
// start of other files than those of layer III, so the first frame must end
// at the end of the file or be followed by a frame of the same version and
// layer.
bool LowerLayerStreamContinues(Interpretation &call, const FrameHeader &first) {
    const uint32_t length = first.Length();
    if (length == 0) return false;
    if (call.FileSize() == length) return true;
    std::array<uint8_t, 4> next{};
    if (ReadAt(call.reader, call.rec, length, next) != next.size()) return false;
    const auto h = ParseFrameHeader(ByteView(next));
    return h && h->versionBits == first.versionBits && h->layer == first.layer;
}

}  // namespace

Verdict InterpretMpegAudio(Interpretation &call) {
    const bool bare = call.Format() == kFormatId3v1;
    if (bare) {
        const auto first = ParseFrameHeader(call.header);
        if (!first) return Verdict::Reject;
        if (first->layer != 3 && !LowerLayerStreamContinues(call, *first)) return Verdict::Reject;
    }
    SetSlot(call, kSlotCharacterSet, NumberFieldKind::CharacterSet, 8);

    const Version2Tag tag = bare ? Version2Tag{} : ReadVersion2Tag(call);
    // AAC and Musepack streams carry the same tags; the first bytes after the
    // tag tell them from MPEG audio, whose frame search would otherwise take
    // a chance pair of sync bytes inside them for frames.
    if (!bare && call.Format() != kFormatAlbumWrap) {
        if (const int32_t other = OtherAudioAfterTag(call, tag.size); other != 0) {
            call.Refine(other);
            if (tag.knownFrames) call.RaiseAccuracy(Accuracy::High);
            return Verdict::Accept;
        }
    }
    // An album wrapper holds several songs after its tag; only a bare stream
    // or a tagged MP3 has its first frame where the audio starts.
    const auto first = FindFirstFrame(call, tag.size, !bare && call.Format() != kFormatAlbumWrap);
    // Known frames make the tag an MP3's tag when MPEG audio follows it;
    // other audio (AAC, Musepack) carries the same tags.
    if (tag.knownFrames && (first || call.Format() == kFormatAlbumWrap)) call.RaiseAccuracy(Accuracy::High);
    const bool version1 = ReadVersion1Tag(call);
    if (first) {
        const uint64_t end = call.FileSize() - (version1 ? kVersion1TagSize : 0);
        StoreSound(call, *first, end > first->offset ? end - first->offset : 0);
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
