// Compound documents (OLE2 structured storage): Word, Excel and PowerPoint
// files before Office Open XML, Outlook messages, installer packages and many
// more share one container. The routine opens the container through the
// engine's reader, names the producing application from the root's class
// identifier, the names in the directory and the user type of the root's
// CompObj stream, reads the header streams of Outlook messages, and turns the
// summary, document summary and user-defined property sets into fields.
//
// A container that is not sound (sector sizes out of range, a chain that runs
// in a circle) is refused; one cut short is kept as the general format with
// what could be read.
#include <algorithm>
#include <bitset>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <optional>

#include "engine/interpreters/compound_tables.h"
#include "engine/interpreters/interpretation.h"
#include "engine/io/text_search.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/compound_file.h"
#include "platform/property_set.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

namespace cfb = zv::plat::cfb;
namespace props = zv::plat::props;

// Identifies and describes a compound file that the engine's reader already has open.
// InterpretCompoundDocument first handles the Works 3 header, then opens the container through
// ReaderSource and hands it to CompoundDocument::Run. Run walks the directory in index order,
// letting the root's class identifier, the entries' names and the root-level CompObj user type
// refine the format and set markers; Decide then turns those markers and a few byte and text
// probes into a format. Outlook message headers are read next, when needed, and the property sets
// last, where the summary set's title, subject and program name can still refine the format. The
// markers, walkEnded_, version_ and unsound_ carry state between these steps, and unsound_ ends in
// Reject.
constexpr int kAnySlot = ZV_TEXT_SLOTS;  // the first free slot
// Only entries that are not Unused count toward this cap. Open is given four times this value
// (800) as its entry limit, so a larger directory is walked only in part.
constexpr std::size_t kWalkLimit = 200;   // directory entries examined
// Byte cap for the CompObj stream; the user type it looks for ends by byte 159 (a 32-byte start
// plus at most 127 characters).
constexpr std::size_t kSmallStream = 4096;
// Byte caps handed to ReadStream for the two property set streams and for each Outlook header
// stream.
constexpr std::size_t kPropertyStreamLimit = 256 * 1024;
constexpr std::size_t kHeaderStreamLimit = 64 * 1024;

// The general compound-file format; most refinements in Decide and some table rows act only while
// the format still has this value.
constexpr int32_t kGeneral = 274;
constexpr int32_t kWorksDatabase3 = 3006;
constexpr int32_t kWord = 229;
constexpr int32_t kExcel = 111;
constexpr int32_t kPowerPoint = 164;
constexpr int32_t kPowerPointWizard = 985;
constexpr int32_t kInstaller = 1211;
constexpr int32_t kOutlookMessage = 148;
constexpr int32_t kBinder = 326;
constexpr int32_t kMacroReference = 591;
constexpr int32_t kAccessProject = 483;
constexpr int32_t kAutoCadVba = 3624;
constexpr int32_t kEncryptedStorage = 3642;
constexpr int32_t kThumbsPlus = 1089;
constexpr int32_t kFlashPix = 740;
constexpr int32_t kAccessSnapshot = 1521;

// The engine's reader as the compound file's byte source: the container is
// read through the reader that the identify call has open, never by opening
// the path again.
class ReaderSource final : public cfb::ByteSource {
public:
    // Holds references, so the reader and record must outlive the source; size is the whole file's
    // length as the caller gives it.
    ReaderSource(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t size) : reader_(reader), rec_(rec), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
        // Written as a subtraction so that offset plus length cannot overflow: with size 1000,
        // offset 990 and 16 bytes, 16 > 10 refuses the read.
        if (offset > size_ || dest.size() > size_ - offset) return false;
        if (io::zvSeek(reader_, offset, 0, rec_, static_cast<uint32_t>(dest.size())) != 0) return false;
        // A short read fails the whole request rather than returning fewer bytes.
        return io::zvRead(dest.data(), 1, dest.size(), &reader_) == dest.size();
    }

private:
    io::ZVFILE &reader_;
    const FileIdRecord &rec_;
    uint64_t size_;
};

// Lengths are compared first; each char goes to toupper as unsigned char, since a negative char
// value would be undefined there.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Plain matches the whole name without regard to case; Tail does the same after skipping the
// name's first character, so text "ABC" matches "xabc"; Contains and Exact are case-sensitive. An
// empty name never matches a Tail row.
bool RowMatches(const ole::NameRow &row, std::string_view name) {
    switch (row.match) {
    case ole::Match::Plain: return SameIgnoringCase(name, row.text);
    case ole::Match::Tail: return !name.empty() && SameIgnoringCase(name.substr(1), row.text);
    case ole::Match::Contains: return name.find(row.text) != std::string_view::npos;
    case ole::Match::Exact: return name == row.text;
    case ole::Match::Never: return false;
    }
    // Reached only for a match value outside the listed cases.
    return false;
}

// A text field, unless the same kind already holds the same text.
void StoreText(FileIdRecord &rec, TextFieldKind kind, std::string_view text, std::string_view name = {}) {
    // Empty text is never stored.
    if (text.empty()) return;
    for (const ZvTextField &slot : rec.TextFields) {
        // Empty slots and slots of other kinds cannot be duplicates.
        if (slot.szText[0] == '\0' || slot.nKind != static_cast<int32_t>(kind)) continue;
        const std::string_view held = plat::FixedText(slot.szText);
        // With a name, a held text counts as the same when it is the name, one character, then the
        // text: name "Cc" and text "a@b" match any six-character held text that starts "Cc" and
        // ends "a@b", whatever its third character.
        if (name.empty() ? held == text : held.size() == name.size() + 1 + text.size() &&
                                              held.substr(0, name.size()) == name &&
                                              held.substr(name.size() + 1) == text)
            return;
    }
    AddTextField(rec, kAnySlot, kind, text, name);
}

// Carries the state of one identification through the walk, Decide, the message headers and the
// property sets; nothing is reset, so one object serves one Run.
class CompoundDocument {
public:
    CompoundDocument(Interpretation &call, cfb::CompoundFile &file) : call_(call), file_(file) {}

    // The directory walk, the decisions after it, message headers and
    // property sets. Reject only for a container that proves unsound.
    Verdict Run();

private:
    bool ConditionsHold(const ole::NameRow &row);
    void Apply(const ole::NameRow &row);
    void VisitRoot(const cfb::DirEntry &root);
    bool VisitCompObj(const cfb::DirEntry &entry);
    void Decide();
    bool ReadMessageHeaders();
    bool ReadProperties();
    void SummaryField(const props::Property &p);
    void DocSummaryField(const props::Property &p);
    // A stream directly inside the root. A chain in a circle makes the
    // container unsound only for streams that every call reads (decides):
    // what is read for metadata alone never changes the verdict.
    std::optional<std::vector<uint8_t>> RootStream(std::u16string_view name, std::size_t limit, bool decides = true);

    Interpretation &call_;
    cfb::CompoundFile &file_;
    // Set by Apply and VisitRoot, read by ConditionsHold and Decide; std::bitset::set throws for a
    // position of 16 or more, so marker numbers must stay below 16.
    std::bitset<16> markers_;
    // Once true, the walk only looks for the macro marker and no CompObj stream is read.
    bool walkEnded_ = false;
    bool unsound_ = false;         // a chain read on the way ran in a circle
    bool weakEvidence_ = false;    // refined by the extension alone
    uint32_t version_ = 0;         // program version of the last row that named one
    // Empty until a row first needs it; then holds whether the eight bytes at file offset 512 are
    // "MacWorks", so the file is read for this only once.
    std::optional<bool> macWorks_;
};

bool CompoundDocument::ConditionsHold(const ole::NameRow &row) {
    switch (row.condition) {
    case ole::kNeedsSqlReload:
        // A row with this condition applies only after an earlier entry set the SQL-reload marker,
        // so the directory's order matters.
        if (!markers_.test(ole::kMarkSqlReload)) return false;
        break;
    case ole::kNeedsMacWorks:
        if (!macWorks_) {
            std::array<char, 9> text{};
            // Reads eight bytes at offset 512 into a nine-byte buffer, so the comparison below
            // uses exactly eight characters.
            ReadTextField(call_.reader, call_.rec, 512, 8, text, TextMode::Raw, 0, 1);
            macWorks_ = std::string_view(text.data(), 8) == "MacWorks";
        }
        if (!*macWorks_) return false;
        break;
    case ole::kWhileGeneral:
        // Such a row refines only while nothing more specific has been chosen.
        if (call_.Format() != kGeneral) return false;
        break;
    default:
        break;
    }
    // The second condition is checked after any first one has passed: a row marked this way fails
    // once the no-Quill marker is set.
    return !(row.secondCondition == ole::kUnlessNoQuill && markers_.test(ole::kMarkNoQuill));
}

void CompoundDocument::Apply(const ole::NameRow &row) {
    // Marker 0 means the row sets no marker.
    if (row.marker != 0) markers_.set(row.marker);
    // A keep row only sets its marker and leaves the format and version alone.
    if (!row.keep) {
        call_.Refine(row.format);
        if (row.version != 0) version_ = row.version;
    }
    // The end-walk marker stops the walk even on a keep row.
    if (row.marker == ole::kMarkEndWalk) walkEnded_ = true;
}

void CompoundDocument::VisitRoot(const cfb::DirEntry &root) {
    // The first row with the root's class identifier wins.
    for (const ole::ClassRow &row : ole::kClassRows) {
        if (row.id != root.clsid) continue;
        call_.Refine(row.format);
        if (row.version != 0) version_ = row.version;
        call_.RaiseAccuracy(Accuracy::High);
        // An Outlook message keeps walking, since its details come from the directory names and
        // header streams; any other known class settles the format and ends the walk.
        if (row.format == kOutlookMessage)
            markers_.set(ole::kMarkMail);
        else
            walkEnded_ = true;
        return;
    }
    // A class identifier of all zero bytes is not recorded.
    if (std::all_of(root.clsid.begin(), root.clsid.end(), [](uint8_t b) { return b == 0; })) return;
    std::string hex;
    // An unknown identifier is recorded as two uppercase hex digits per byte in stored order, so
    // bytes 0A FF give "0AFF", 32 digits in all.
    for (const uint8_t b : root.clsid) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    AddTextField(call_.rec, kAnySlot, TextFieldKind::UnknownObject, hex, "CLSID");
}

// The CompObj stream: a 28-byte header, then the user type as a 32-bit
// length and that many characters.
bool CompoundDocument::VisitCompObj(const cfb::DirEntry &entry) {
    cfb::Problem problem = cfb::Problem::None;
    const auto stream = file_.ReadStream(entry, kSmallStream, &problem);
    // A missing stream, or one that fails for any reason but a circular chain, leaves the
    // container sound; only Cyclic rejects.
    if (!stream) return problem != cfb::Problem::Cyclic;
    const ByteView bytes(*stream);
    // The stated length is capped at 127 characters.
    const uint32_t length = std::min<uint32_t>(bytes.LE32(28), 127);
    // Then cut to the bytes present after offset 32: a 40-byte stream stating length 20 yields 8
    // characters.
    std::string_view text = bytes.Text(32, std::min<std::size_t>(length, bytes.size() > 32 ? bytes.size() - 32 : 0));
    // The length may count a terminating NUL; everything from the first NUL on is dropped.
    text = text.substr(0, text.find('\0'));
    if (text.empty()) return true;
    // The first row that matches and whose conditions hold is applied; a user type that no row
    // takes is recorded under "CompObj".
    for (const ole::NameRow &row : ole::kUserTypeRows) {
        if (RowMatches(row, text) && ConditionsHold(row)) {
            Apply(row);
            return true;
        }
    }
    AddTextField(call_.rec, kAnySlot, TextFieldKind::UnknownObject, text, "CompObj");
    return true;
}

std::optional<std::vector<uint8_t>> CompoundDocument::RootStream(std::u16string_view name, std::size_t limit,
                                                                bool decides) {
    // Index 0 is the root, so only entries directly under it are found; a match that is not a
    // stream gives no bytes.
    const auto index = file_.FindChild(0, name);
    if (!index || file_.Entries()[*index].type != cfb::EntryType::Stream) return std::nullopt;
    cfb::Problem problem = cfb::Problem::None;
    auto bytes = file_.ReadStream(file_.Entries()[*index], limit, &problem);
    // Only a circular chain changes the verdict, and only when decides is set; other problems just
    // leave whatever ReadStream returned.
    if (problem == cfb::Problem::Cyclic && decides) unsound_ = true;
    return bytes;
}

// The format by the file's extension, for an encrypted Office Open XML
// package kept inside a compound file.
int32_t EncryptedPackageFormat(std::string_view extension) {
    struct Row {
        std::string_view extension;
        int32_t format;
    };
    // Matched without regard to case; XLSX and XLAM share one format, and 0 means the extension
    // names no package.
    static constexpr std::array kRows = {
        Row{"DOCX", 2208}, Row{"XLSX", 2209}, Row{"XLAM", 2209}, Row{"PPTX", 2210}, Row{"XLSB", 2626},
        Row{"DOCM", 4216}, Row{"DOTX", 4217}, Row{"DOTM", 4218}, Row{"XLSM", 4219}, Row{"XLTX", 4220},
        Row{"XLTM", 4221}, Row{"PPTM", 4222}, Row{"POTX", 4223}, Row{"PPSX", 4224}, Row{"PPSM", 4225},
        Row{"VSDX", 4551},
    };
    for (const Row &row : kRows)
        if (SameIgnoringCase(extension, row.extension)) return row.format;
    return 0;
}

void CompoundDocument::Decide() {
    const ByteView &h = call_.header;
    const auto general = [&] { return call_.Format() == kGeneral; };
    const int32_t f = call_.Format();
    // The Excel marker also replaces kAccessProject and kAutoCadVba, not just the general format.
    if (markers_.test(ole::kMarkExcel) && (f == kGeneral || f == kAccessProject || f == kAutoCadVba))
        call_.Refine(kExcel);
    // Each of these steps acts only while the format is still general, so the first that applies
    // wins: a workbook marker outranks the binder, macro reference and mail markers.
    if (general() && markers_.test(ole::kMarkWorkbook)) call_.Refine(kExcel);
    if (general() && markers_.test(ole::kMarkBinder)) call_.Refine(kBinder);
    if (general() && markers_.test(ole::kMarkMacroReference)) call_.Refine(kMacroReference);
    // A macro project is reported whatever the format.
    if (markers_.test(ole::kMarkMacros)) call_.Number(kAnySlot, NumberFieldKind::MacroProject, 4096);
    if (general() && markers_.test(ole::kMarkMail)) call_.Refine(kOutlookMessage);
    // An encrypted container takes a package format from the extension when one is known, at
    // medium accuracy and marked as weak evidence; otherwise kEncryptedStorage. The protection
    // number is added in both branches.
    if (general() && markers_.test(ole::kMarkEncrypted)) {
        const int32_t byExtension = EncryptedPackageFormat(plat::FixedText(call_.rec.szExt));
        if (byExtension != 0) {
            call_.Refine(byExtension);
            call_.RaiseAccuracy(Accuracy::Medium);
            weakEvidence_ = true;
        } else {
            call_.Refine(kEncryptedStorage);
        }
        call_.Number(kAnySlot, NumberFieldKind::FileProtection, 2);
    }
    constexpr std::array<uint8_t, 4> kThumbsMark = {0x2E, 0xD8, 0x2E, 0xC0};
    // Has checks that four bytes lie inside the header before they are compared.
    const auto thumbsAt = [&](std::size_t at) {
        return h.Has(at, 4) && std::equal(kThumbsMark.begin(), kThumbsMark.end(), h.bytes().begin() + at);
    };
    // The mark is tried at two offsets; either one is enough.
    if (general() && (thumbsAt(2076) || thumbsAt(2588))) call_.Refine(kThumbsPlus);
    constexpr std::array<uint8_t, 8> kFlashPixMark = {0xFE, 0xFF, 0x00, 0x00, 0x03, 0x0A, 0x03, 0x00};
    if (general() && h.Has(1024, 8) &&
        std::equal(kFlashPixMark.begin(), kFlashPixMark.end(), h.bytes().begin() + 1024))
        call_.Refine(kFlashPix);
    // A non-negative result from the text search means the text was found.
    if (general() && io::FindTextInFile(call_.reader, "Access Report Output", 3072, 256, true, true, call_.rec) >= 0)
        call_.Refine(kAccessSnapshot);
    // Any settled format counts as high accuracy, except one chosen by the extension alone.
    if (!general() && !weakEvidence_) call_.RaiseAccuracy(Accuracy::High);
    // Reports the version of the last row or class row that gave one.
    if (version_ != 0) call_.Number(kAnySlot, NumberFieldKind::ProgramVersion, version_);
}

// Header lines of an Outlook message: the transport headers whole, then the
// streams of sender, recipients, subject and message id.
void SplitAddresses(FileIdRecord &rec, std::string_view value, TextFieldKind kind, std::string_view name) {
    // Commas inside quotes or angle brackets belong to the address.
    std::string current;
    // Quotes toggle on each '"'; angle counts open '<' outside quotes, and a '>' with none open is
    // ignored.
    bool quoted = false;
    int angle = 0;
    const auto flush = [&] {
        const auto begin = current.find_first_not_of(" \t");
        const auto end = current.find_last_not_of(" \t");
        // Pieces are trimmed of spaces and tabs, and blank pieces dropped: "\"Doe, J\" <j@x>, k@y"
        // yields "\"Doe, J\" <j@x>" and "k@y", quotes kept.
        if (begin != std::string::npos) StoreText(rec, kind, std::string_view(current).substr(begin, end - begin + 1), name);
        current.clear();
    };
    for (const char c : value) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '<') ++angle;
        if (!quoted && c == '>' && angle > 0) --angle;
        if (c == ',' && !quoted && angle == 0) {
            flush();
            continue;
        }
        current.push_back(c);
    }
    flush();
}

void TransportHeaders(FileIdRecord &rec, std::string_view text) {
    // Unfold continuation lines first.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Splits on '\n' and drops one trailing '\r' from each line.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line starting with a space or tab joins the previous line with one space after its own
        // leading blanks are dropped; a blank-only continuation adds just the space. Before any
        // line exists it starts a line of its own.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(" ").append(line.substr(line.find_first_not_of(" \t") == std::string_view::npos
                                                            ? line.size()
                                                            : line.find_first_not_of(" \t")));
        else
            lines.emplace_back(line);
        // At the last line end equals the text's size, so pos passes it and the loop ends.
        pos = end + 1;
    }
    struct Header {
        std::string_view prefix;
        TextFieldKind kind;
        std::string_view name;
        bool addresses;
    };
    static constexpr std::array kHeaders = {
        Header{"From: ", TextFieldKind::AuthorFrom, {}, true},
        Header{"To: ", TextFieldKind::NameTo, {}, true},
        Header{"Cc: ", TextFieldKind::Miscellaneous, "Cc", true},
        Header{"Bcc: ", TextFieldKind::Miscellaneous, "Bcc", true},
        Header{"Date: ", TextFieldKind::DateCreatedSent, {}, false},
        Header{"Subject: ", TextFieldKind::Subject, {}, false},
        Header{"Message-ID: ", TextFieldKind::Miscellaneous, "Message-ID", false},
    };
    // Prefixes are case-sensitive and need exactly one space after the colon; From, To, Cc and Bcc
    // are split into single addresses, the rest kept whole.
    for (const std::string &line : lines) {
        for (const Header &h : kHeaders) {
            if (!std::string_view(line).starts_with(h.prefix)) continue;
            const std::string_view value = std::string_view(line).substr(h.prefix.size());
            if (h.addresses)
                SplitAddresses(rec, value, h.kind, h.name);
            else
                StoreText(rec, h.kind, value, h.name);
        }
    }
}

std::string StreamText(const std::vector<uint8_t> &bytes, bool wide) {
    if (wide) {
        std::u16string units;
        // Little-endian 16-bit units up to the first zero unit; an odd trailing byte is ignored.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
            if (c == 0) break;
            units.push_back(c);
        }
        return plat::Utf16ToUtf8(units);
    }
    // Narrow text is taken byte for byte up to the first NUL, without conversion.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

bool CompoundDocument::ReadMessageHeaders() {
    struct Stream {
        std::u16string_view name;
        TextFieldKind kind;
        std::string_view fieldName;
    };
    static constexpr std::array kStreams = {
        Stream{u"__substg1.0_0065001E", TextFieldKind::AuthorFrom, {}},
        Stream{u"__substg1.0_0065001F", TextFieldKind::AuthorFrom, {}},
        Stream{u"__substg1.0_0E04001E", TextFieldKind::NameTo, {}},
        Stream{u"__substg1.0_0E04001F", TextFieldKind::NameTo, {}},
        Stream{u"__substg1.0_0037001E", TextFieldKind::Subject, {}},
        Stream{u"__substg1.0_0037001F", TextFieldKind::Subject, {}},
        Stream{u"__substg1.0_1035001F", TextFieldKind::Miscellaneous, "Message-ID"},
    };
    // A name ending in 'F' is read as wide text, one ending in 'E' as narrow; both variants are
    // tried, and StoreText drops a second copy of the same text.
    for (const std::u16string_view name : {u"__substg1.0_007D001E", u"__substg1.0_007D001F"}) {
        if (const auto bytes = RootStream(name, kHeaderStreamLimit))
            TransportHeaders(call_.rec, StreamText(*bytes, name.back() == u'F'));
    }
    for (const Stream &s : kStreams) {
        if (const auto bytes = RootStream(s.name, kHeaderStreamLimit))
            StoreText(call_.rec, s.kind, StreamText(*bytes, s.name.back() == u'F'), s.fieldName);
    }
    // A circular chain in any of these streams rejects, since RootStream is called with decides
    // left true.
    return !unsound_;
}

// ---- property sets ----------------------------------------------------------

constexpr uint64_t kTicksPerSecond = 10'000'000;
// 365 days of ticks; counts below it are taken as durations.
constexpr uint64_t kTicksOfFirstYear = 365ull * 86400 * kTicksPerSecond;  // 1601 to 1602
// Ticks from the start of 1601 to the start of 1970.
constexpr uint64_t kTicksTo1970 = 116'444'736'000'000'000ull;

// A file time: a count below one year is a duration (the edit time),
// computed from the count itself; anything else a local date and time on the
// 12-hour clock.
std::string FileTimeText(uint64_t ticks) {
    char text[64];
    if (ticks < kTicksOfFirstYear) {
        // 36,000,000,000 ticks are 3600 seconds and print as "01:00:00"; hours are not wrapped at
        // 24.
        const uint64_t s = ticks / kTicksPerSecond;
        std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s % 3600 / 60, s % 60);
        return text;
    }
    // Seconds since 1970; earlier dates give a negative value.
    const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond) - static_cast<int64_t>(kTicksTo1970 / kTicksPerSecond);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return {};
    // Hour 0 shows as 12 am and hour 13 as 1 pm; the date prints month/day/year.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::snprintf(text, sizeof text, "%02d/%02d/%d %02d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "am" : "pm");
    return text;
}

struct FieldSpec {
    uint32_t id;
    std::string_view name;
    TextFieldKind text;
    // When true, the text field carries the property's name; otherwise it is stored unnamed under
    // its kind.
    bool named;                 // kind 0 as name=value
    NumberFieldKind number;     // None when integers are not kept
};

// T makes an unnamed text field with no number; M makes a named Miscellaneous field, with a number
// kind only when given.
constexpr FieldSpec T(uint32_t id, std::string_view name, TextFieldKind kind) { return {id, name, kind, false, NumberFieldKind::None}; }
constexpr FieldSpec M(uint32_t id, std::string_view name, NumberFieldKind number = NumberFieldKind::None) {
    return {id, name, TextFieldKind::Miscellaneous, true, number};
}

// Keyed by property id; a property whose id is not listed here is skipped.
constexpr std::array kSummaryFields = {
    T(2, "Title", TextFieldKind::Title),
    T(3, "Subject", TextFieldKind::Subject),
    T(4, "Author", TextFieldKind::AuthorFrom),
    T(5, "Keywords", TextFieldKind::Keywords),
    T(6, "Comments", TextFieldKind::Comments),
    T(7, "Template", TextFieldKind::Template),
    T(8, "LastAuthor", TextFieldKind::LastAuthor),
    T(9, "Revision Number", TextFieldKind::RevisionNumber),
    T(10, "Edit Time", TextFieldKind::EditTime),
    T(11, "Last printed", TextFieldKind::LastDatePrinted),
    T(12, "Created", TextFieldKind::DateCreatedSent),
    T(13, "Last Saved", TextFieldKind::DateSaved),
    M(14, "Page Count", NumberFieldKind::Pages),
    M(15, "Word Count", NumberFieldKind::Words),
    M(16, "Char Count", NumberFieldKind::Characters),
    M(17, "Thumbnail"),
    T(18, "AppName", TextFieldKind::ProgramName),
    M(19, "Doc Security", NumberFieldKind::FileProtection),
};

constexpr std::array kDocSummaryFields = {
    M(2, "Category"),
    M(3, "PresentationTarget"),
    M(4, "Bytes"),
    M(5, "Lines"),
    M(6, "Paragraphs"),
    M(7, "Slides", NumberFieldKind::Frames),
    M(8, "Notes"),
    M(9, "HiddenSlides"),
    M(10, "MMClips"),
    M(11, "ScaleCrop"),
    M(12, "HeadingPairs"),
    M(13, "TitlesofParts"),
    M(14, "Manager"),
    T(15, "Company", TextFieldKind::Company),
    M(16, "LinksUpTo Date"),
};

constexpr uint32_t kEditTime = 10;
constexpr uint32_t kDocSecurity = 19;

// A real property value as a whole number; a value that is not a number or
// lies outside the 64-bit range is no number at all.
int64_t WholeNumber(double real) {
    // 9.0e18 stays below the int64 maximum of about 9.22e18, so the cast is defined; a NaN fails
    // both comparisons and gives 0.
    constexpr double kLimit = 9.0e18;
    return real > -kLimit && real < kLimit ? static_cast<int64_t>(real) : 0;
}

// One property value as a field.
void StoreProperty(FileIdRecord &rec, const props::Property &p, const FieldSpec &spec, std::string_view name) {
    const std::string_view fieldName = spec.named ? name : std::string_view{};
    switch (p.kind) {
    case props::ValueKind::Integer:
    case props::ValueKind::Real: {
        const int64_t value = p.kind == props::ValueKind::Real ? WholeNumber(p.real) : p.integer;
        // Zero, and any value for a spec without a number kind, stores nothing.
        if (value == 0 || spec.number == NumberFieldKind::None) return;
        // A Doc Security value of 8 is stored as 3; other values are cast to 32 bits as they are.
        const uint32_t stored = spec.id == kDocSecurity && value == 8 ? 3 : static_cast<uint32_t>(value);
        AddNumberField(rec, kAnySlot, spec.number, stored);
        return;
    }
    case props::ValueKind::Text:
        StoreText(rec, spec.text, p.text, fieldName);
        return;
    case props::ValueKind::Boolean:
        // The integer member carries the boolean; any nonzero value is true.
        StoreText(rec, spec.text, p.integer != 0 ? "TRUE/YES" : "FALSE/NO", fieldName);
        return;
    case props::ValueKind::FileTime:
        // A date that was never set (0) is no date; an edit time of 0 is one.
        if (p.fileTime == 0 && spec.id != kEditTime) return;
        StoreText(rec, spec.text, FileTimeText(p.fileTime), fieldName);
        return;
    case props::ValueKind::Other:
        return;
    }
}

template <std::size_t N>
const FieldSpec *SpecOf(const std::array<FieldSpec, N> &table, uint32_t id) {
    // Linear search; the first spec with the id wins, and nullptr means the id is not listed.
    for (const FieldSpec &spec : table)
        if (spec.id == id) return &spec;
    return nullptr;
}

// Only the text is uppercased, so the needle must already be uppercase.
bool ContainsUpper(std::string_view text, std::string_view upperNeedle) {
    return Upper(text).find(upperNeedle) != std::string::npos;
}

bool CompoundDocument::ReadProperties() {
    // Fields are stored only when metadata is collected and OLE properties are not excluded.
    const bool storeFields = (call_.rec.dwMetadata & ZV_META_COLLECT) != 0 &&
                             (call_.rec.dwMetadata & ZV_META_NO_OLEPROPS) == 0;
    // The summary set is read whatever was asked: its title, subject and
    // program name take part in the verdict, which must not depend on the
    // metadata options.
    if (const auto bytes = RootStream(u"\u0005SummaryInformation", kPropertyStreamLimit)) {
        for (const props::Section &section : props::ReadPropertySet(*bytes)) {
            // Only the summary section is read from this stream.
            if (section.formatId != props::kSummaryInformation) continue;
            for (const props::Property &p : section.properties) {
                const FieldSpec *spec = SpecOf(kSummaryFields, p.id);
                if (spec == nullptr) continue;
                if (storeFields) StoreProperty(call_.rec, p, *spec, spec->name);
                // Only narrow text refines the format, and nothing refines a kPowerPointWizard
                // file; wide text and other kinds stop here.
                if (p.kind != props::ValueKind::Text || p.wide || call_.Format() == kPowerPointWizard) continue;
                if (p.id == 2 && ContainsUpper(p.text, "WINDOWS INSTALLER DATABASE")) call_.Refine(kInstaller);
                if (p.id == 3 && ContainsUpper(p.text, "INSTALLER DATABASE TABLE")) call_.Refine(kInstaller);
                if (p.id == 18) {
                    if (ContainsUpper(p.text, "MICROSOFT WORD")) call_.Refine(kWord);
                    if (ContainsUpper(p.text, "MICROSOFT POWERPOINT")) call_.Refine(kPowerPoint);
                    if (ContainsUpper(p.text, "MICROSOFT EXCEL")) call_.Refine(kExcel);
                    if (ContainsUpper(p.text, "MICROSOFT OFFICE BINDER")) call_.Refine(kBinder);
                }
            }
        }
    }
    // Without field storage the document summary stream is not read at all.
    if (!storeFields) return !unsound_;
    // Read for fields alone, so a circular chain here does not change the verdict.
    if (const auto bytes = RootStream(u"\u0005DocumentSummaryInformation", kPropertyStreamLimit, false)) {
        for (const props::Section &section : props::ReadPropertySet(*bytes)) {
            if (section.formatId == props::kDocSummaryInformation) {
                for (const props::Property &p : section.properties)
                    if (const FieldSpec *spec = SpecOf(kDocSummaryFields, p.id))
                        StoreProperty(call_.rec, p, *spec, spec->name);
            } else if (section.formatId == props::kUserDefinedProperties) {
                for (const props::Property &p : section.properties) {
                    const auto name = section.NameOf(p.id);
                    // A user-defined property without a name, or with an empty one, is skipped.
                    if (!name || name->empty()) continue;
                    // Stored under its own name as Miscellaneous text; with no number kind, its
                    // integers and reals are dropped.
                    StoreProperty(call_.rec, p, M(p.id, {}), *name);
                }
            }
        }
    }
    return !unsound_;
}

Verdict CompoundDocument::Run() {
    const auto &entries = file_.Entries();
    // Computed once so each entry can be checked for lying directly under the root.
    const auto rootChildren = file_.Children(0);
    std::size_t visited = 0;
    // Entries are taken in index order; a stop request ends the walk early but Decide and the
    // later reads still run.
    for (uint32_t index = 0; index < entries.size() && visited < kWalkLimit; ++index) {
        if (engine::StopRequested()) break;
        const cfb::DirEntry &entry = entries[index];
        // Unused entries are skipped without counting toward kWalkLimit.
        if (entry.type == cfb::EntryType::Unused) continue;
        ++visited;
        const std::string name = plat::Utf16ToUtf8(entry.name);
        if (walkEnded_) {
            // The format is settled; a macro project may still follow, and
            // whether it is noticed must not depend on the directory's order.
            for (const ole::NameRow &row : ole::kNameRows)
                if (row.marker == ole::kMarkMacros && RowMatches(row, name)) markers_.set(ole::kMarkMacros);
            continue;
        }
        if (entry.type == cfb::EntryType::Root) {
            VisitRoot(entry);
            continue;
        }
        // Only the first row that matches and whose conditions hold is applied.
        for (const ole::NameRow &row : ole::kNameRows) {
            if (RowMatches(row, name) && ConditionsHold(row)) {
                Apply(row);
                break;
            }
        }
        // Only a CompObj stream directly under the root is read.
        const bool inRoot = std::find(rootChildren.begin(), rootChildren.end(), index) != rootChildren.end();
        // walkEnded_ is checked again because the row just applied to this entry may have ended
        // the walk.
        if (inRoot && entry.type == cfb::EntryType::Stream && name == "\x01" "CompObj" && !walkEnded_ &&
            !VisitCompObj(entry))
            return Verdict::Reject;
    }
    Decide();
    // Header streams are read when the mail marker is set even if Decide chose another format.
    if ((markers_.test(ole::kMarkMail) || call_.Format() == kOutlookMessage) && !ReadMessageHeaders())
        return Verdict::Reject;
    if (!ReadProperties()) return Verdict::Reject;
    return Verdict::Accept;
}

}  // namespace

Verdict InterpretCompoundDocument(Interpretation &call) {
    // Works 3 databases for Windows begin AD A6; they carry no container.
    if (call.header.U8(0) == 0xAD && call.header.U8(1) == 0xA6) {
        call.Refine(kWorksDatabase3);
        call.RaiseAccuracy(Accuracy::Medium);
        return Verdict::Accept;
    }
    // The source covers the whole file as the call reports its size.
    ReaderSource source(call.reader, call.rec, call.FileSize());
    cfb::Problem problem = cfb::Problem::None;
    // Open is limited to four times the walk limit, 800 entries.
    auto file = cfb::CompoundFile::Open(source, &problem, cfb::Limits{.maxEntries = 4 * kWalkLimit});
    if (!file) {
        // Cut short: still a compound file as far as it goes.
        if (problem == cfb::Problem::Truncated && call.Format() == kGeneral) {
            call.Number(0, NumberFieldKind::CharacterSet, 9);
            return Verdict::Accept;
        }
        return Verdict::Reject;
    }
    // The character set number is written to slot 0 before the walk.
    call.Number(0, NumberFieldKind::CharacterSet, 9);  // texts of compound files are double-byte
    CompoundDocument document(call, *file);
    return document.Run();
}

}  // namespace zv::interp
