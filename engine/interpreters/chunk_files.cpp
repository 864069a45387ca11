// Chunk-structured files: RIFF (Intel byte order), RIFX (Motorola byte
// order), IFF groups ("FORM", "CAT ", "PROP"), LucasArts "SAUD" sound and
// Standard MIDI files, with the families built on them (WAVE, AVI, animated
// cursors, AIFF, 8SVX, ILBM, DjVu, RIFF MIDI and about a hundred more).
//
// The routine does not test the candidate it was given: it walks the chunks
// from the start of the file, derives the format again from the containers,
// form types and chunks it meets, raises the accuracy when it recognises a
// form type, and reads the metadata of the chunks it knows. It refuses the
// file when the outer container's size contradicts the file's size in both
// byte orders, or when the walk ends without any format.
//
// Positions are 64-bit and every step moves forward, so a size near 4 GiB
// can never send the walk back to a chunk it has already seen; the number of
// chunks and the zero bytes stepped over between them are bounded as well.
// Every read goes through ReadAt/ReadBlock/ReadTextField, which stop at the
// end of the file.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_text.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

// ---- format numbers -----------------------------------------------------------

constexpr int32_t kFormatRiff = 212;
constexpr int32_t kFormatRifx = 3969;
constexpr int32_t kFormatIff = 233;
constexpr int32_t kFormatSaud = 70;
constexpr int32_t kFormatMidi = 240;
constexpr int32_t kFormatRiffMidi = 311;
constexpr int32_t kFormatAiff = 323;
constexpr int32_t kFormatAiffCompressed = 1693;
constexpr int32_t kFormatRecycledAiff = 1721;   // an "AIF?" form before its COMM chunk tells more
constexpr int32_t kFormatCslAudio = 1717;       // "FORMDS16"
constexpr int32_t kFormatSoundSmith = 3940;

// ---- the form types -------------------------------------------------------------

enum class Match : uint8_t {
    Exact,              // the four characters
    FirstThree,         // the first three characters, any fourth
    FirstThreeAnyCase,  // the same, letters in either case
    Within,             // three characters at offset 0 or 1 of the four
};

enum class When : uint8_t {
    Always,
    AfterRifx,         // only inside a "RIFX" container
    FirstFormType,     // only as the form type at offset 8
    NotInSoundFormat,  // not while the format is Audio IFF or Sound Smith
    NotInSoundSmith,   // not while the format is Sound Smith
};

struct FormType {
    std::string_view text;
    int32_t format;
    int32_t rifxFormat;  // the format inside a "RIFX" container
    Match match = Match::Exact;
    When when = When::Always;
};

constexpr FormType Type(std::string_view text, int32_t format, When when = When::Always) {
    return {text, format, format, Match::Exact, when};
}
constexpr FormType Type(std::string_view text, int32_t format, int32_t rifxFormat) {
    return {text, format, rifxFormat, Match::Exact, When::Always};
}

// Exact entries come before the entries that match part of the form type, so
// that "AIFC" and "cdr6" win over "AIF?" and "CDR?".
constexpr std::array kFormTypes = {
    Type("16SV", 1522),  // Amiga IFF/16SVX Sound
    Type("3DFL", 1483),  // Electric Image 3D Image
    Type("4XMV", 2098),  // 4X Movie Format
    Type("8SVX", 25),    // Amiga IFF/8SVX Sound
    Type("AACL", 1471), Type("AAPT", 1471), Type("AASY", 1471),  // MS DirectMusic Style
    Type("ACBM", 2629, 2262),  // Amiga Contiguous Bitmap
    Type("ACON", 308, 2262),   // MS Windows Animated Cursor (Intel / Motorola)
    Type("AIFC", kFormatAiffCompressed),  // Audio IFF Compressed Sound
    Type("AMFF", 1819),        // Amiga Metafile Format
    Type("AMM2", 2653),        // Audio Manager Module (RIFF)
    Type("AMV ", 2699),        // MTV Movie
    Type("ANBM", 2630),        // Framer Animation
    Type("ANIM", 2325),        // Aegis Animation
    Type("APPL", 2623, When::AfterRifx),  // Akai S5000/S6000 MIDI Keyboard Sample
    Type("APRG", 2623),
    Type("ASIF", 3940),        // Sound Smith Sound
    Type("AT&T", 1826), Type("DJVU", 1826), Type("DJVI", 1826), Type("DJVM", 1826),
    Type("PM44", 1826), Type("BM44", 1826), Type("THUM", 1826),  // DjVu Document Image
    Type("AVI ", 234, 2599),   // MS Audio/Visual Interleave (Intel / Motorola)
    Type("AXSF", 2658),        // AXS Realtime Analog Synthesizer Module
    Type("BMUS", 3942),        // Music Construction Set Song
    Type("cdr6", 241, 241),    // Corel Draw Raster, in either container
    Type("CDT8", 612),         // Corel Draw Template
    Type("CDXA", 446),         // Video CD MPEG Movie
    Type("CDDA", 499),         // Compact Disc Digital Audio Track
    Type("CHOS", 2365),        // Gmini Firmware Update
    Type("CMUS", 2631),        // Common Musical Score
    Type("CMX1", 631, 2279),   // Corel Metafile Exchange Image (Intel / Motorola)
    Type("CSP ", 3809),        // Direct3D Audio Driver
    Type("daxA", 1710),        // DAKX Compressed Audio
    Type("DEEP", 827),         // TV Paint Image
    Type("DLS ", 676),         // DownLoadable MIDI Sounds
    Type("DMSG", 1833),        // DirectMusic Producer Segments Type
    Type("DMST", 1834),        // DirectMusic Style
    Type("DOC ", 2315),        // Pagestream Document
    Type("DR2D", 2278),        // Provector 2D Image
    Type("DSMF", 2574),        // DOS Sound Interface Kit Module Music
    Type("EMOD", 1602),        // Amiga SoundTracker Music
    Type("FANT", 2601),        // Fanta Vision Movie (IFF)
    Type("FGDM", 285),         // Macromedia Director File (Macintosh)
    Type("FNTR", 3248),        // IFF Raster Font
    Type("FNTV", 3249),        // IFF Vector Font
    Type("FPBM", 2275),        // LightWave 3D FPBM Image
    Type("FTXT", 199),         // TextCraft Document
    Type("HDRW", 1423),        // Harvard Graphics Draw Image
    Type("HEAD", 2632, When::FirstFormType),     // Flow Document
    Type("IDF ", 792, 2267),   // MS MIDI Instrument Definition (Intel / Motorola)
    Type("ILBM", 6), Type("PBM ", 6),            // Amiga Interchange File Format Image
    Type("INST", 3941, When::NotInSoundFormat),  // Music Construction Set Instrument
    Type("ISTG", 1881),        // Imagine Staging Stage Editor File
    Type("LBit", 1714),        // Low Bitrate Packer Compressed Audio
    Type("LWSC", 847),         // LightWave 3D Scene
    Type("LWLO", 3244),        // LightWave 3D Layered Object
    Type("MAUD", 2586),        // MAUD Audio Sample
    Type("MC4D", 2290, 2262),  // Cinema 4D V4 Data
    Type("MC95", 2290, 3758),  // Cinema 4D / Macromedia Director Cast
    Type("MIPS", 1866), Type("MLVL", 1866),      // Home World 2 ROT Graphic Image
    Type("MODL", 2580),        // Protracker 3 Module Music
    Type("MOVE", 2105),        // Wing Commander III MVE Movie
    Type("MTDF", 4034, 1918),  // Digital Sheet Music (Intel / Motorola)
    Type("MTRX", 2633),        // MathVision Matrix
    Type("MV93", 169),         // Macromedia Director Movie (Macintosh)
    Type("NIFF", 1926, When::AfterRifx),  // Notation Interchange File Format (Motorola)
    Type("NVBK", 1422),        // NVidia MIDI Instrument Bank
    Type("OB3D", 2634),        // IFF 3D Object
    Type("PAL ", 2263, When::AfterRifx),  // MS Windows Color Palette (Motorola)
    Type("PGTB", 2635),        // Program Traceback
    Type("PICS", 3250),        // Macintosh IFF Picture
    Type("PMBC", 2636),        // Image Professional Compressed Bitmap
    Type("PRSP", 2637),        // Deluxe Paint Perspective Move
    Type("QLCM", 1090),        // PureVoice Audio
    Type("REAL", 3245),        // Real 3D Rendering
    Type("RGB8", 2593),        // Turbo Silver 24bit RGB Image
    Type("RGBN", 2594),        // Turbo Silver 12bit RGB Image
    Type("RGFX", 2652),        // IFF Retargetable Graphic Image
    Type("RMID", 2270, When::AfterRifx),  // MS Midi Musical Instrument Song (Motorola)
    Type("RMMP", 324),         // MS Multi-Media Movie
    Type("SAMP", 2638),        // IFF Sound Sample
    Type("SC3D", 1034, 2262),  // Sculpt3D Scene Model
    Type("sfbk", 1055),        // E-mu SoundFont 2.0 MIDI Bank
    Type("SMUS", 198),         // Simple Musical Score IFF MIDI
    Type("sp71", 1424),        // Corel Color Match Profile
    Type("SPLT", 2639),        // ASDG Split File
    Type("SSA ", 3247),        // Super Smooth Animation
    Type("TDDD", 2293),        // Imagine 3D Object
    Type("TMUI", 2640),        // ToolMaker User Interface Design
    Type("TREE", 2641),        // QED Symbolic Math Data Structure
    Type("TRKR", 2642),        // IFF Tracker Song
    Type("USCR", 3253),        // Uhuru Sound Software Musical Score
    Type("UVOX", 3252),        // Uhuru Sound Software Voice
    Type("VDEO", 3251),        // Deluxe Video Construction Set Video
    Type("WAVE", 166, 2272),   // MS Windows Wave Sound (Intel / Motorola)
    Type("WORD", 228),         // ProWrite Document
    Type("YAFA", 3246),        // YAFA animation
    Type("YUVN", 2643),        // IFF YUV Image
    // Partial matches.
    FormType{"AIF", kFormatRecycledAiff, kFormatRecycledAiff, Match::FirstThree},
    FormType{"CDR", 241, 2597, Match::FirstThreeAnyCase},  // Corel Draw Raster (Intel / Motorola)
    FormType{"LWO", 845, 845, Match::Within},                // LightWave 3D Object (LWOB, LWO2)
};


bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Matches(const FormType &type, std::string_view id) {
    switch (type.match) {
    case Match::Exact: return id == type.text;
    case Match::FirstThree: return id.substr(0, 3) == type.text;
    case Match::FirstThreeAnyCase: return EqualNoCase(id.substr(0, 3), type.text);
    case Match::Within: return id.substr(0, 3) == type.text || id.substr(1, 3) == type.text;
    }
    return false;
}

// ---- chunk identifiers of the other rules -------------------------------------

template <typename List>
constexpr bool Among(std::string_view id, const List &list) {
    for (const std::string_view s : list)
        if (s == id) return true;
    return false;
}
constexpr bool Among(std::string_view id, std::initializer_list<std::string_view> list) {
    for (const std::string_view s : list)
        if (s == id) return true;
    return false;
}

// List types inside a "LIST" that the walk steps into.
constexpr std::array<std::string_view, 10> kListTypes = {
    "INFO", "hdrl", "strl", "rec ", "Tdat", "SAVE", "AABN", "odml", "fram", "\x1a\x1a\x1a\x1a"};

// Text chunks and the text kind they give; Miscellaneous for chunks whose
// content is only sometimes text (their text is kept only when printable).
struct TextChunk {
    std::string_view id;
    TextFieldKind kind;
};
constexpr std::array kTextChunks = {
    TextChunk{"ISFT", TextFieldKind::Software},  TextChunk{"APPL", TextFieldKind::Software},
    TextChunk{"INAM", TextFieldKind::NameTo},    TextChunk{"NAME", TextFieldKind::NameTo},
    TextChunk{"IART", TextFieldKind::Artist},    TextChunk{"ICRD", TextFieldKind::DateCreatedSent},
    TextChunk{"ICMT", TextFieldKind::Comments},  TextChunk{"ANNO", TextFieldKind::Comments},
    TextChunk{"ICOP", TextFieldKind::Copyright}, TextChunk{"(c) ", TextFieldKind::Copyright},
    TextChunk{"IPRD", TextFieldKind::Product},   TextChunk{"ISBJ", TextFieldKind::Subject},
    TextChunk{"ISRC", TextFieldKind::Source},    TextChunk{"AUTH", TextFieldKind::AuthorFrom},
    TextChunk{"CHRS", TextFieldKind::Text},      TextChunk{"TEXT", TextFieldKind::Text},
    TextChunk{"Fver", TextFieldKind::Miscellaneous}, TextChunk{"USER", TextFieldKind::Miscellaneous},
    TextChunk{"tMap", TextFieldKind::Miscellaneous}, TextChunk{"ster", TextFieldKind::Miscellaneous},
    TextChunk{"OBJ ", TextFieldKind::Miscellaneous}, TextChunk{"mmap", TextFieldKind::Miscellaneous},
    TextChunk{"DIRM", TextFieldKind::Miscellaneous}, TextChunk{"page", TextFieldKind::Miscellaneous},
    TextChunk{"HEDR", TextFieldKind::Miscellaneous},
};

// Chunks stepped over by their size; some of them name the format.
struct SteppedChunk {
    std::string_view id;
    int32_t format;  // 0: the format stays
};
constexpr std::array kSteppedChunks = {
    SteppedChunk{"strh", 0}, SteppedChunk{"imap", 0}, SteppedChunk{"mtdp", 0}, SteppedChunk{"icon", 0},
    SteppedChunk{"rate", 0}, SteppedChunk{"fact", 0}, SteppedChunk{"prg ", 0}, SteppedChunk{"out ", 0},
    SteppedChunk{"tune", 0}, SteppedChunk{"lfo ", 0}, SteppedChunk{"mods", 0}, SteppedChunk{"kgrp", 0},
    SteppedChunk{"kloc", 0}, SteppedChunk{"env ", 0}, SteppedChunk{"filt", 0}, SteppedChunk{"zone", 0},
    SteppedChunk{"JUNK", 0}, SteppedChunk{"01wb", 0}, SteppedChunk{"tc_O", 0}, SteppedChunk{"tc_A", 0},
    SteppedChunk{"rn_O", 0}, SteppedChunk{"rn_A", 0}, SteppedChunk{"00dc", 0}, SteppedChunk{"idx1", 0},
    SteppedChunk{"BODY", 0}, SteppedChunk{"ATAK", 0}, SteppedChunk{"RLSE", 0}, SteppedChunk{"CMAP", 0},
    SteppedChunk{"CRNG", 3971}, SteppedChunk{"CCRT", 3972}, SteppedChunk{"GRAB", 0}, SteppedChunk{"DEST", 0},
    SteppedChunk{"SPRT", 0}, SteppedChunk{"CAMG", 0}, SteppedChunk{"CLUT", 0}, SteppedChunk{"DPPS", 0},
    SteppedChunk{"DPPV", 0}, SteppedChunk{"TINY", 0}, SteppedChunk{"SNDD", 0}, SteppedChunk{"SSND", 0},
    SteppedChunk{"INS1", 0}, SteppedChunk{"TRAK", 0}, SteppedChunk{"FONS", 0}, SteppedChunk{"FONT", 0},
    SteppedChunk{"COLR", 0}, SteppedChunk{"DOC ", 0}, SteppedChunk{"FOOT", 0}, SteppedChunk{"HEAD", 0},
    SteppedChunk{"PARA", 0}, SteppedChunk{"TABS", 0}, SteppedChunk{"PAGE", 0}, SteppedChunk{"FSCC", 0},
    SteppedChunk{"PCTS", 0}, SteppedChunk{"PINF", 0}, SteppedChunk{"vedt", 0}, SteppedChunk{"CFTC", 0},
    SteppedChunk{"Ver.", 0}, SteppedChunk{"McNm", 0}, SteppedChunk{"VWCF", 0}, SteppedChunk{"DIB ", 0},
    SteppedChunk{"VWCR", 0}, SteppedChunk{"snd ", 0}, SteppedChunk{"STXT", 0}, SteppedChunk{"WVWC", 0},
    SteppedChunk{"VWFM", 0}, SteppedChunk{"VWFI", 0}, SteppedChunk{"VWAC", 0}, SteppedChunk{"STR ", 0},
    SteppedChunk{"VWSC", 0}, SteppedChunk{"VWCI", 0}, SteppedChunk{"VWLB", 0}, SteppedChunk{"strd", 0},
    SteppedChunk{"vrsn", 0}, SteppedChunk{"IKEY", 0}, SteppedChunk{"nvbk", 0}, SteppedChunk{"cont", 0},
    SteppedChunk{"ccmm", 0}, SteppedChunk{"DRHD", 0}, SteppedChunk{"comh", 0}, SteppedChunk{"head", 0},
    SteppedChunk{"colh", 0}, SteppedChunk{"TBNL", 0}, SteppedChunk{"GUDU", 0}, SteppedChunk{"GUDV", 0},
    SteppedChunk{"LAYR", 0}, SteppedChunk{"CHNK", 0}, SteppedChunk{"AEND", 0}, SteppedChunk{"cmpr", 0},
    SteppedChunk{"MMAP", 0}, SteppedChunk{"ifil", 0}, SteppedChunk{"styl", 0}, SteppedChunk{"pref", 0},
    SteppedChunk{"FVER", 0}, SteppedChunk{"VOXD", 1125}, SteppedChunk{"wvpk", 1528}, SteppedChunk{"band", 0},
    SteppedChunk{"patt", 0}, SteppedChunk{"clik", 0}, SteppedChunk{"note", 0}, SteppedChunk{"curv", 0},
    SteppedChunk{"sumi", 0}, SteppedChunk{"FORC", 1832}, SteppedChunk{"segh", 0}, SteppedChunk{"Ams!", 1841},
    SteppedChunk{"_PC_", 0}, SteppedChunk{"SWID", 0}, SteppedChunk{"HWID", 0}, SteppedChunk{"FLSH", 2365},
    SteppedChunk{"CCOD", 0}, SteppedChunk{"CODE", 0}, SteppedChunk{"SIGN", 0}, SteppedChunk{"SONG", 0},
    SteppedChunk{"IRev", 0}, SteppedChunk{"SDAT", 0},
    // Headers that AVI writers put between the stream lists and the INFO
    // list (video properties, OpenDML indexes and header, stream names), and
    // the comment and marker chunks of AIFF files.
    SteppedChunk{"vprp", 0}, SteppedChunk{"indx", 0}, SteppedChunk{"dmlh", 0}, SteppedChunk{"strn", 0},
    SteppedChunk{"COMT", 0}, SteppedChunk{"MARK", 0}, SteppedChunk{"ID3 ", 0},
};

// Chunks that may stand before an AIFF file's COMM chunk without making it
// anything but plain Audio IFF: comments, markers, names and tags.
constexpr std::array<std::string_view, 8> kAiffSideChunks = {
    "COMT", "MARK", "NAME", "AUTH", "(c) ", "ANNO", "ID3 ", "FVER"};

// ---- limits ---------------------------------------------------------------------

constexpr std::size_t kMaxChunks = 100000;     // chunk heads read in one walk
constexpr uint64_t kZeroRunLimit = 4096;       // zero bytes stepped over in one gap
constexpr std::size_t kMidiScanEnd = 1024;     // the MIDI text scan stays in the first KiB
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kTextCursorLimit = 15;   // text chunks fill the first slots only
constexpr std::size_t kChunkFieldsRead = 64;   // bytes of a chunk's data that its rules read

// ---- number slots -----------------------------------------------------------------

constexpr int kSlotCharacterSet = 11;

// ---- the walk ---------------------------------------------------------------------

enum class Order { Little, Big };

struct SoundFormat {
    uint32_t tag = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bytesPerSecond = 0;
    uint32_t bits = 0;

    bool Known() const { return rate != 0; }
    // Hundredths of a second that `bytes` of sound data play.
    uint64_t Hundredths(uint64_t bytes) const {
        const bool pcm = tag == 1 || tag == 3 || tag == 6 || tag == 7;
        if (pcm && bits >= 8 && bits % 8 == 0) {
            const uint64_t perSecond = uint64_t{rate} * std::max<uint32_t>(channels, 1) * (bits / 8);
            return bytes * 100 / perSecond;
        }
        if (bytesPerSecond != 0) return bytes * 100 / bytesPerSecond;
        uint64_t t = bytes * 100 / rate;
        if (bits == 16) t /= 2;
        if (bits == 4) t *= 2;
        if (channels != 0) t /= channels;
        return t;
    }
};

class ChunkWalk {
public:
    explicit ChunkWalk(Interpretation &call) : call_(call), size_(call.FileSize()) {}

    Verdict Run();

private:
    // A chunk's head as read at the position: identifier, and the bytes that
    // follow it (zeros past the end of the file).
    struct Head {
        std::array<uint8_t, 16> bytes{};
        std::string_view Id() const { return {reinterpret_cast<const char *>(bytes.data()), 4}; }
        ByteView View() const { return ByteView(bytes); }
    };

    enum class Step { Next, Stop, Reject };

    Step Apply(const Head &head);
    Step Container(const Head &head, std::string_view id);
    bool FormTypeRule(std::string_view id);
    void ListRule(const Head &head);
    void TextChunkRule(const Head &head, TextFieldKind kind, bool printableOnly);
    void PrmiRule(const Head &head);
    bool PositionRule(const Head &head, std::string_view id);
    void MidiHeader(const Head &head);
    void MidiTrack(const Head &head);
    bool NumberChunkRule(const Head &head, std::string_view id);
    void SkipZeroRun();

    uint32_t Size(const Head &head, std::size_t at = 4) const {
        return order_ == Order::Big ? head.View().BE32(at) : head.View().LE32(at);
    }
    // The first bytes of the chunk's data, never more than the chunk holds.
    std::vector<uint8_t> Data(uint32_t chunkSize, std::size_t want = kChunkFieldsRead) const {
        return ReadBlock(call_.reader, call_.rec, position_ + 8, std::min<std::size_t>(chunkSize, want));
    }
    // Values that the chunk's own layout stores in Intel order; a RIFX file
    // stores every value in Motorola order.
    uint16_t Little16(ByteView v, std::size_t at) const { return rifx_ ? v.BE16(at) : v.LE16(at); }
    uint32_t Little32(ByteView v, std::size_t at) const { return rifx_ ? v.BE32(at) : v.LE32(at); }

    bool Collecting() const { return (call_.rec.dwMetadata & ZV_META_COLLECT) != 0; }
    void SetSlot(int slot, NumberFieldKind kind, uint64_t value) {
        if (!Collecting() || value > UINT32_MAX) return;
        call_.rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
        call_.rec.NumberFields[slot].nValue = static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    // Reads a text at an offset (at most `length` bytes) into the slot at the
    // text cursor; true when one was stored.
    bool StoreText(uint64_t offset, std::size_t length, TextFieldKind kind, bool printableOnly = false);

    void StoreSoundFormat(const std::vector<uint8_t> &data);
    void StoreAiffCommon(const std::vector<uint8_t> &data);

    Interpretation &call_;
    const uint64_t size_;
    uint64_t position_ = 0;
    Order order_ = Order::Little;
    bool rifx_ = false;
    int32_t format_ = 0;
    uint64_t zerosStepped_ = 0;     // over the whole walk, bounded by the search budget
    bool onlyAiffSideChunks_ = true;  // since the form type of an "AIF?" form
    SoundFormat sound_;
};

bool ChunkWalk::StoreText(uint64_t offset, std::size_t length, TextFieldKind kind, bool printableOnly) {
    if (!Collecting() || length == 0) return false;
    std::array<char, kTextLimit + 1> buffer{};
    const std::size_t n = ReadTextField(call_.reader, call_.rec, offset, std::min(length, kTextLimit), buffer,
                                        TextMode::Plain, call_.rec.dwReplaceCRLF);
    const std::string_view raw(buffer.data(), n);
    if (raw.empty()) return false;
    if (printableOnly && std::any_of(raw.begin(), raw.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b < 0x20 || b >= 0x7F;
        }))
        return false;
    call_.TextAtCursor(kind, Latin1OrUtf8(raw));
    return true;
}

Verdict ChunkWalk::Run() {
    SetSlot(kSlotCharacterSet, NumberFieldKind::CharacterSet, 8);  // single-byte texts
    std::size_t chunks = 0;
    while (position_ < size_ && chunks++ < kMaxChunks) {
        if ((chunks & 0x3FF) == 0) {
            if (engine::StopRequested()) break;
            engine::YieldProcessor();
        }
        Head head;
        ReadAt(call_.reader, call_.rec, position_, head.bytes);
        const uint64_t before = position_;
        const Step step = Apply(head);
        if (step == Step::Reject) return Verdict::Reject;
        if (step == Step::Stop) break;
        // Every rule moves forward; a position that did not is the end.
        if (position_ <= before) break;
        SkipZeroRun();
    }
    if (format_ < 1) return Verdict::Reject;
    call_.Refine(format_);
    return Verdict::Accept;
}

void ChunkWalk::SkipZeroRun() {
    if (position_ >= size_) return;
    const uint64_t room = call_.Budget() > zerosStepped_ ? call_.Budget() - zerosStepped_ : 0;
    const std::size_t window = static_cast<std::size_t>(std::min({kZeroRunLimit, room, size_ - position_}));
    if (window == 0) return;
    const std::vector<uint8_t> bytes = ReadBlock(call_.reader, call_.rec, position_, window);
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
    position_ += zeros;
    zerosStepped_ += zeros;
}

ChunkWalk::Step ChunkWalk::Apply(const Head &head) {
    const std::string_view id = head.Id();
    const bool aiffForm = format_ == kFormatRecycledAiff;

    if (Among(id, {"RIFF", "FORM", "CAT ", "PROP", "RIFX", "SAUD"})) return Container(head, id);

    if (id == "RMID" && !rifx_) {
        call_.RaiseAccuracy(Accuracy::High);
        if (format_ == 0 || format_ == kFormatRiff || format_ == kFormatIff) format_ = kFormatRiffMidi;
        position_ += 12;  // over "RMID" and the head of the "data" chunk: the MIDI file inside
        return Step::Next;
    }
    if (FormTypeRule(id)) {
        onlyAiffSideChunks_ = true;
        return Step::Next;
    }
    if (id == "LIST" && !rifx_) {
        ListRule(head);
        return Step::Next;
    }
    if (Among(id, kListTypes)) {
        position_ += 4;
        return Step::Next;
    }
    if (aiffForm && !Among(id, kAiffSideChunks) && id != "COMM") onlyAiffSideChunks_ = false;

    // Text chunks.
    if (id == "APPL" && !rifx_) {
        TextChunkRule(head, TextFieldKind::Software, false);
        return Step::Next;
    }
    if (id == "WAVE" && format_ == kFormatSoundSmith) {  // a chunk of Sound Smith files, not read
        position_ += uint64_t{Size(head)} + 8;
        return Step::Next;
    }
    for (const TextChunk &t : kTextChunks) {
        if (t.id == id) {
            TextChunkRule(head, t.kind, t.kind == TextFieldKind::Miscellaneous);
            return Step::Next;
        }
    }
    if (id.substr(0, 3) == "fmt" && id != "fmt ") {
        TextChunkRule(head, TextFieldKind::Miscellaneous, true);
        return Step::Next;
    }
    if (id == "PRMI") {
        PrmiRule(head);
        return Step::Next;
    }
    if (PositionRule(head, id)) return Step::Next;

    // Chunks stepped over.
    if (id == "LIST" || (id == "INST" && (format_ == kFormatAiff || format_ == kFormatSoundSmith))) {
        position_ += uint64_t{Size(head)} + 8;
        return Step::Next;
    }
    for (const SteppedChunk &c : kSteppedChunks) {
        if (c.id == id) {
            if (c.format != 0) format_ = c.format;
            position_ += uint64_t{Size(head)} + 8;
            return Step::Next;
        }
    }

    if (id == "MThd") {
        MidiHeader(head);
        return Step::Next;
    }
    if (id == "MTrk") {
        MidiTrack(head);
        return Step::Next;
    }
    if (NumberChunkRule(head, id)) return Step::Next;
    return Step::Stop;  // an identifier that no rule knows
}

ChunkWalk::Step ChunkWalk::Container(const Head &head, std::string_view id) {
    // A container names the generic format only while nothing more telling
    // is known: a FORM inside an animation or a DjVu document, or the RIFF
    // that continues a large AVI file, keeps what the walk found before it.
    const bool generic = format_ == 0 || format_ == kFormatRiff || format_ == kFormatIff ||
                         format_ == kFormatRifx || format_ == kFormatSaud;
    switch (id[0]) {
    case 'C':
    case 'P':
        order_ = Order::Big;
        break;
    case 'F':
        order_ = Order::Big;
        if (generic) format_ = kFormatIff;
        break;
    case 'S':
        order_ = Order::Big;
        if (generic) format_ = kFormatSaud;
        break;
    default:  // 'R'
        if (id[3] == 'X') {
            order_ = Order::Big;
            rifx_ = true;
            if (generic) format_ = kFormatRifx;
        } else if (generic) {
            format_ = kFormatRiff;
        }
        break;
    }
    // A "FORMDS16" file names itself before its size.
    std::size_t sizeAt = 4;
    if (format_ == kFormatIff && head.View().Matches(4, "DS16")) {
        format_ = kFormatCslAudio;
        sizeAt = 8;
    }
    const uint32_t declared = Size(head, sizeAt);
    if (declared > size_) {
        const Order other = order_ == Order::Big ? Order::Little : Order::Big;
        const uint32_t swapped = other == Order::Big ? head.View().BE32(sizeAt) : head.View().LE32(sizeAt);
        if (size_ < 8 || swapped != size_ - 8) return Step::Reject;
        order_ = other;
    }
    position_ += sizeAt + 4;  // the form type follows and is read as the next identifier
    return Step::Next;
}

bool ChunkWalk::FormTypeRule(std::string_view id) {
    const FormType *found = nullptr;
    for (const FormType &t : kFormTypes) {
        if (!Matches(t, id)) continue;
        bool applies = true;
        switch (t.when) {
        case When::Always: break;
        case When::AfterRifx: applies = rifx_; break;
        case When::FirstFormType: applies = position_ == 8; break;
        case When::NotInSoundFormat: applies = format_ != kFormatAiff && format_ != kFormatSoundSmith; break;
        case When::NotInSoundSmith: applies = format_ != kFormatSoundSmith; break;
        }
        if (applies) {
            found = &t;
            break;
        }
    }
    if (found == nullptr) return false;

    call_.RaiseAccuracy(Accuracy::High);
    if (format_ == 0 || format_ == kFormatRiff || format_ == kFormatIff || format_ == kFormatRifx)
        format_ = rifx_ ? found->rifxFormat : found->format;
    position_ += 4;
    if (found->text == "RMMP") position_ = std::max(position_, size_);  // a multimedia movie: nothing further is read
    return true;
}

void ChunkWalk::ListRule(const Head &head) {
    const uint32_t size = Size(head);
    const std::string_view type(reinterpret_cast<const char *>(head.bytes.data() + 8), 4);
    if (type == "movi" || type == "cmpr")
        position_ += uint64_t{size} + 8;  // the media data: stepped over whole
    else
        position_ += 8;  // the list type follows and is read as the next identifier
}

void ChunkWalk::TextChunkRule(const Head &head, TextFieldKind kind, bool printableOnly) {
    const uint32_t size = Size(head);
    if (static_cast<std::size_t>(call_.TextCursor()) < kTextCursorLimit)
        StoreText(position_ + 8, size, kind, printableOnly);
    position_ += uint64_t{size} + 8;
}

void ChunkWalk::PrmiRule(const Head &head) {
    // "PRMI", four bytes, a little-endian text length, the text.
    const uint32_t length = head.View().LE32(8);
    if (Collecting()) {
        std::array<uint8_t, 1> first{};
        ReadAt(call_.reader, call_.rec, position_ + 12, first);
        if (first[0] < 0x80) StoreText(position_ + 12, length, TextFieldKind::AuthorFrom);
    }
    position_ += uint64_t{length} + 12;
}

bool ChunkWalk::PositionRule(const Head &head, std::string_view id) {
    const ByteView v = head.View();
    if (id == "rlst") {
        order_ = Order::Big;
        position_ += uint64_t{v.BE32(4)} + 12;
    } else if (id == "isng" || id == "iver") {
        order_ = Order::Big;
        position_ += uint64_t{v.BE32(4)} + 8;
    } else if (id == "D32K") {
        position_ += uint64_t{v.LE32(4)} + 756;
    } else if (id == "movi") {
        position_ += uint64_t{v.LE32(4)} + 12;
    } else {
        return false;
    }
    return true;
}

void ChunkWalk::MidiHeader(const Head &head) {
    order_ = Order::Big;
    format_ = position_ == 0 ? kFormatMidi : kFormatRiffMidi;
    const uint32_t length = head.View().BE32(4);
    SetSlot(0, NumberFieldKind::SoundTracks, head.View().BE16(10));
    position_ += uint64_t{length} + 8;
}

void ChunkWalk::MidiTrack(const Head &head) {
    const uint32_t length = head.View().BE32(4);
    const uint64_t start = position_ + 8;
    if (Collecting() && start < kMidiScanEnd) {
        // Meta events (FF type length text) of types 1 to 5 inside the track
        // and inside the first KiB of the file; texts are cut at the track's end.
        const std::size_t span = static_cast<std::size_t>(std::min<uint64_t>(length, kMidiScanEnd - start));
        const std::vector<uint8_t> track = ReadBlock(call_.reader, call_.rec, start, span);
        constexpr TextFieldKind kKinds[] = {TextFieldKind::Comments, TextFieldKind::Copyright,
                                            TextFieldKind::NameTo, TextFieldKind::Instrument,
                                            TextFieldKind::Lyric};
        for (std::size_t i = 0; i < track.size(); ++i) {
            if (track[i] != 0xFF || i + 1 >= track.size()) continue;
            const uint8_t type = track[++i];
            if (type < 1 || type > 5 || i + 1 >= track.size()) continue;
            const uint8_t n = track[++i];
            const std::size_t textAt = i + 1;
            const std::size_t available = length > textAt ? std::min<uint64_t>(n, length - textAt) : 0;
            StoreText(start + textAt, available, kKinds[type - 1]);
            i += n;
        }
    }
    position_ += uint64_t{length} + 8;
}

// The rate of an AIFF file: an 80-bit IEEE extended number at `at`, as whole Hz.
uint32_t ExtendedRate(ByteView v, std::size_t at) {
    const int exponent = v.BE16(at) & 0x7FFF;
    const uint64_t mantissa = uint64_t{v.BE32(at + 2)} << 32 | v.BE32(at + 6);
    if ((v.BE16(at) & 0x8000) != 0 || exponent < 16383 || exponent > 16383 + 31) return 0;
    return static_cast<uint32_t>(mantissa >> (16383 + 63 - exponent));
}

void ChunkWalk::StoreAiffCommon(const std::vector<uint8_t> &data) {
    const ByteView v(data);
    SetSlot(1, NumberFieldKind::SoundChannels, v.BE16(0));
    SetSlot(0, NumberFieldKind::SoundBits, v.BE16(6));
    // The compression of an AIFC file follows the rate; plain AIFF is PCM.
    uint32_t compression = 1;
    if (format_ == kFormatAiffCompressed && v.Has(18, 4)) {
        const std::string_view type = v.Text(18, 4);
        if (type == "ulaw" || type == "ULAW") compression = 3;
        else if (type == "alaw" || type == "ALAW") compression = 11;
        else if (type == "fl32" || type == "FL32" || type == "fl64" || type == "FL64") compression = type[2] == '3' ? 5 : 6;
        else if (type == "ima4") compression = 19;
        else if (type != "NONE" && type != "sowt" && type != "twos" && type != "raw ") compression = 0;
    }
    if (compression != 0) SetSlot(2, NumberFieldKind::SoundCompression, compression);
    const uint32_t rate = ExtendedRate(v, 8);
    if (rate != 0) {
        SetSlot(3, NumberFieldKind::SamplingRate, rate);
        SetSlot(4, NumberFieldKind::TimeLength, uint64_t{v.BE32(2)} * 100 / rate);
    }
}

// The sound compression code of a WAVE format tag.
uint32_t WaveCompression(uint32_t tag) {
    switch (tag) {
    case 1: return 1;     // PCM
    case 2: return 2;     // Microsoft ADPCM
    case 3: return 5;     // IEEE floating point
    case 6: return 11;    // A-law
    case 7: return 3;     // mu-law
    case 17: return 19;   // IMA ADPCM
    case 307: return 18;
    default: return tag + 100;
    }
}

void ChunkWalk::StoreSoundFormat(const std::vector<uint8_t> &data) {
    const ByteView v(data);
    sound_.tag = Little16(v, 0);
    // WAVE_FORMAT_EXTENSIBLE names the real tag in the first two bytes of its
    // sub-format GUID.
    if (sound_.tag == 0xFFFE && v.Has(24, 2) && Little16(v, 16) >= 22) sound_.tag = Little16(v, 24);
    sound_.channels = Little16(v, 2);
    sound_.rate = Little32(v, 4);
    sound_.bytesPerSecond = Little32(v, 8);
    sound_.bits = Little16(v, 14);
    SetSlot(3, NumberFieldKind::SoundCompression, WaveCompression(sound_.tag));
    SetSlot(1, NumberFieldKind::SoundChannels, sound_.channels);
    SetSlot(2, NumberFieldKind::SamplingRate, sound_.rate);
    SetSlot(0, NumberFieldKind::SoundBits, sound_.bits == 0 ? 1 : sound_.bits);
    if (sound_.Known()) SetSlot(4, NumberFieldKind::TimeLength, sound_.Hundredths(size_));
}

bool ChunkWalk::NumberChunkRule(const Head &head, std::string_view id) {
    enum class Rule { Comm, Shdr, Bmhd, Vhdr, Chan, Strk, Avih, Anih, Strf, Disp, Fmt, Data };
    struct Entry {
        std::string_view id;
        Rule rule;
        Order order;
    };
    static constexpr Entry kRules[] = {
        {"COMM", Rule::Comm, Order::Big},    {"SHDR", Rule::Shdr, Order::Big},
        {"BMHD", Rule::Bmhd, Order::Big},    {"VHDR", Rule::Vhdr, Order::Big},
        {"CHAN", Rule::Chan, Order::Big},    {"STRK", Rule::Strk, Order::Big},
        {"avih", Rule::Avih, Order::Little}, {"anih", Rule::Anih, Order::Little},
        {"strf", Rule::Strf, Order::Little}, {"DISP", Rule::Disp, Order::Little},
        {"fmt ", Rule::Fmt, Order::Little},  {"data", Rule::Data, Order::Little},
    };
    const Entry *entry = nullptr;
    for (const Entry &e : kRules)
        if (e.id == id) entry = &e;
    if (entry == nullptr) return false;

    const ByteView hv = head.View();
    uint32_t size = 0;
    if (entry->rule == Rule::Data) size = Size(head);
    else if (entry->order == Order::Big) size = hv.BE32(4);
    else size = rifx_ ? hv.BE32(4) : hv.LE32(4);
    const std::vector<uint8_t> data = Data(size);
    const ByteView v(data);

    switch (entry->rule) {
    case Rule::Comm:
        if (format_ == kFormatRecycledAiff && onlyAiffSideChunks_) format_ = kFormatAiff;
        StoreAiffCommon(data);
        break;
    case Rule::Shdr:  // tempo, then a volume of 0 to 127
        SetSlot(0, NumberFieldKind::Tempo, v.BE16(0));
        SetSlot(1, NumberFieldKind::VolumePercent, uint32_t{v.U8(2)} * 100 / 127);
        break;
    case Rule::Bmhd:
        SetSlot(0, NumberFieldKind::XDots, v.BE16(0));
        SetSlot(1, NumberFieldKind::YDots, v.BE16(2));
        SetSlot(2, NumberFieldKind::ColorBits, v.U8(8) == 255 ? 8 : v.U8(8));
        if (v.U8(10) != 0) SetSlot(3, NumberFieldKind::ImageCompression, 1);
        break;
    case Rule::Vhdr: {
        // One-shot and repeat sample counts, samples per cycle, the rate,
        // octaves, compression and a 16.16 volume.
        const uint32_t rate = v.BE16(12);
        SetSlot(2, NumberFieldKind::SamplingRate, rate);
        SetSlot(3, NumberFieldKind::SoundCompression, v.U8(15) != 0 ? 12 : 1);
        SetSlot(0, NumberFieldKind::SoundBits, 8);
        SetSlot(1, NumberFieldKind::SoundChannels, 1);
        SetSlot(4, NumberFieldKind::VolumePercent, uint64_t{v.BE16(16)} * 100 + uint64_t{v.BE16(18)} * 100 / 65536);
        if (rate != 0) SetSlot(5, NumberFieldKind::TimeLength, (uint64_t{v.BE32(0)} + v.BE32(4)) * 100 / rate);
        break;
    }
    case Rule::Chan: {
        // 2 left, 4 right, 6 stereo; other values are a channel count.
        const uint32_t value = v.BE32(0);
        SetSlot(1, NumberFieldKind::SoundChannels, value == 6 ? 2 : (value == 2 || value == 4) ? 1 : value);
        break;
    }
    case Rule::Strk:
        SetSlot(1, NumberFieldKind::SoundChannels, v.U8(0));
        SetSlot(0, NumberFieldKind::SoundBits, v.U8(1));
        SetSlot(2, NumberFieldKind::SoundCompression, 1);
        break;
    case Rule::Avih: {
        const uint32_t perFrame = Little32(v, 0);  // microseconds
        const uint32_t frames = Little32(v, 16);
        SetSlot(5, NumberFieldKind::Frames, frames);
        SetSlot(0, NumberFieldKind::XDots, Little32(v, 32));
        SetSlot(1, NumberFieldKind::YDots, Little32(v, 36));
        SetSlot(6, NumberFieldKind::TimeLength, uint64_t{frames} * perFrame / 10000);
        if (perFrame != 0 && frames != 0) SetSlot(4, NumberFieldKind::FramesPerSecond, 100000000ull / perFrame);
        break;
    }
    case Rule::Anih: {
        // The display rate counts sixtieths of a second per frame.
        const uint32_t frames = Little32(v, 4);
        const uint32_t jiffies = Little32(v, 28);
        SetSlot(0, NumberFieldKind::XDots, 32);
        SetSlot(1, NumberFieldKind::YDots, 32);
        SetSlot(3, NumberFieldKind::Frames, frames);
        if (jiffies != 0) {
            SetSlot(2, NumberFieldKind::FramesPerSecond, 6000 / jiffies);
            SetSlot(4, NumberFieldKind::TimeLength, uint64_t{frames} * jiffies * 100 / 60);
        }
        break;
    }
    case Rule::Strf:
        if (const uint16_t kind = Little16(v, 0); kind == 1) {  // PCM sound
            SetSlot(10, NumberFieldKind::SoundCompression, 1);
            SetSlot(8, NumberFieldKind::SoundChannels, Little16(v, 2));
            SetSlot(9, NumberFieldKind::SamplingRate, Little32(v, 4));
            SetSlot(7, NumberFieldKind::SoundBits, Little16(v, 14));
        } else if (kind == 40) {  // a bitmap header
            const uint16_t bits = Little16(v, 14);
            const auto &slot2 = call_.rec.NumberFields[2];
            if (bits > static_cast<uint32_t>(slot2.nValue)) SetSlot(2, NumberFieldKind::ColorBits, bits);
            uint32_t compression = Little32(v, 16);
            const std::string_view fourcc = v.Text(16, 4);
            struct Named {
                std::string_view fourcc;
                uint32_t code;
            };
            static constexpr Named kCodecs[] = {{"cvid", 4}, {"CRAM", 6}, {"IV32", 7}, {"RT21", 8},
                                                {"IV50", 14}, {"MJPG", 12}, {"mjpg", 12}};
            for (const Named &c : kCodecs)
                if (c.fourcc == fourcc) compression = c.code;
            SetSlot(3, NumberFieldKind::ImageCompression, compression);
        }
        break;
    case Rule::Disp:
        // A display type, then the text.
        if (size > 4 && static_cast<std::size_t>(call_.TextCursor()) < ZV_TEXT_SLOTS) {
            std::array<char, kTextLimit + 1> buffer{};
            const std::size_t n = ReadTextField(call_.reader, call_.rec, position_ + 12,
                                                std::min<std::size_t>(size - 4, kTextLimit), buffer,
                                                TextMode::Plain, call_.rec.dwReplaceCRLF);
            if (n >= 4) call_.TextAtCursor(TextFieldKind::DisplayName, Latin1OrUtf8({buffer.data(), n}));
        }
        break;
    case Rule::Fmt:
        StoreSoundFormat(data);
        break;
    case Rule::Data:
        if (sound_.Known()) {
            // A size that runs past the end (a recording cut short, or one
            // whose writer never came back to fill it in) counts what is there.
            const uint64_t there = size_ > position_ + 8 ? size_ - position_ - 8 : 0;
            SetSlot(4, NumberFieldKind::TimeLength, sound_.Hundredths(std::min<uint64_t>(size, there)));
        }
        break;
    }
    position_ += uint64_t{size} + 8;
    return true;
}

}  // namespace

Verdict InterpretChunkFile(Interpretation &call) { return ChunkWalk(call).Run(); }

}  // namespace zv::interp
