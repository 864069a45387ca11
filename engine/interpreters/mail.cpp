// Stored mail: Internet messages, mailboxes and web pages saved as MIME.
//
// One routine serves the three. It names the program or service that wrote
// a message from the header fields that program leaves (X-Mailer,
// User-Agent, the signing domain of a DKIM or DomainKey signature, ...),
// tells the structure of the message (MIME, signed MIME, uuencoded parts,
// an Outlook rich-text attachment) and keeps the sender, recipient,
// subject, date, MIME version, content types and signature protocol as
// metadata. Once a client's format is chosen, the structure is kept as a
// "Secondary ID" number field instead.
//
// A message is named only when its start holds a header block in the form
// that mail takes (RFC 5322 section 2.2: a field name of printable
// characters, a colon, the value, and folded lines that begin with a space
// or a tab) with the sender and the date; a "From: " line in a letter, a
// note or a release note is no message. A mailbox opens with the envelope
// line of its first message (RFC 4155); a web page saved as MIME opens with
// the header block of a multipart/related aggregate (RFC 2557).
//
// Header fields are found at the start of a line only (so "To:" is never
// the end of "Reply-To:"), in any letter case, and in a file that opens
// with a UTF-16LE byte order mark among its characters. Values are read up
// to the end of the field with folded lines joined (RFC 5322 2.2.3), so a
// sender keeps its address in angle brackets, as mail readers show it.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/interpreters/text_lines.h"
#include "engine/io/text_search.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

// ---- the header block: what names a message, a mailbox, a web page -------

struct Field {
    std::string_view name;
    std::string_view value;  // after the colon, leading blanks dropped
};

// A header field line ("Name:" with a name of the printable characters 33
// to 126 other than the colon); false for any other line.
bool ParseField(std::string_view line, Field &field) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 33 || c > 126) return false;
    }
    field.name = line.substr(0, colon);
    field.value = line.substr(colon + 1);
    while (!field.value.empty() && (field.value.front() == ' ' || field.value.front() == '\t'))
        field.value.remove_prefix(1);
    return true;
}

// One run of header lines.
struct Block {
    int fields = 0;
    bool afterEnvelope = false;  // right after an mbox "From " line (RFC 4155)
    bool from = false;
    bool date = false;
    bool savedPage = false;  // a "From: <Saved by ...>" line, as browsers write
    bool related = false;    // a Content-Type of multipart/related (RFC 2387)

    void Add(const Field &f) {
        ++fields;
        if (EqualNoCase(f.name, "From")) {
            from = true;
            savedPage |= StartsWithNoCase(f.value, "<Saved by ");
        }
        date |= EqualNoCase(f.name, "Date");
        related |= EqualNoCase(f.name, "Content-Type") && StartsWithNoCase(f.value, "multipart/related");
    }

    // Three fields or more, among them the sender and the date (RFC 5322
    // 3.6: the originator and the origination date that every message
    // carries); a stored mailbox's envelope line stands for both.
    bool IsMessageHeader() const { return fields >= 3 && (from || afterEnvelope) && (date || afterEnvelope); }
};

// Reads the header lines from the reader's next line on, with their folded
// continuations, up to and including the first other line, which is left
// in `ender` (none when the text ended first). A block of no fields means
// the first line read was no field.
Block ReadHeaderLines(LineReader &lines, std::optional<std::string_view> &ender) {
    Block block;
    std::string_view line;
    ender.reset();
    while (lines.Next(line)) {
        if (block.fields > 0 && !line.empty() && (line.front() == ' ' || line.front() == '\t')) continue;
        Field field;
        if (!ParseField(line, field)) {
            ender = line;
            break;
        }
        block.Add(field);
    }
    return block;
}

// True when the text holds a header block that is a message's.
bool HoldsMessageHeader(std::string_view text) {
    LineReader lines(text);
    bool envelope = false;  // the line before the block was an envelope line
    for (;;) {
        std::optional<std::string_view> ender;
        Block block = ReadHeaderLines(lines, ender);
        block.afterEnvelope = envelope;
        if (block.IsMessageHeader()) return true;
        if (!ender) return false;
        envelope = ender->starts_with("From ");
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An envelope line: "From ", the envelope sender and a timestamp, which
// mailers write as asctime does ("Sat Dec 12 09:28:09 2026"); its clock
// time tells it from a sentence that begins with "From ".
bool IsEnvelopeLine(std::string_view line) {
    if (!line.starts_with("From ")) return false;
    line.remove_prefix(5);
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || line.front() == '"') return false;
    const std::string_view stamp = line.substr(space + 1);
    for (std::size_t i = 1; i + 2 < stamp.size(); ++i)
        if (stamp[i] == ':' && IsDigit(stamp[i - 1]) && IsDigit(stamp[i + 1]) && IsDigit(stamp[i + 2])) return true;
    return false;
}

// A mailbox: the envelope line of its first message, then that message's
// header lines.
bool OpensMailbox(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    Field field;
    return lines.Next(line) && IsEnvelopeLine(line) && lines.Next(line) && ParseField(line, field);
}

// A web page saved as MIME: the header block that opens the file makes it
// a multipart/related aggregate, and it is no letter: it names no sender,
// or the browser that saved it.
bool OpensWebArchive(std::string_view text) {
    LineReader lines(text);
    std::optional<std::string_view> ender;
    const Block block = ReadHeaderLines(lines, ender);
    return block.related && (!block.from || block.savedPage);
}

// ---- formats ------------------------------------------------------------------

constexpr int32_t kMessage = 703;
constexpr int32_t kMailbox = 862;
constexpr int32_t kWebArchive = 1910;
constexpr int32_t kMimeMessage = 1262;
constexpr int32_t kUuMessage = 1263;
constexpr int32_t kSignedMime = 1810;
constexpr int32_t kRichTextMessage = 1811;
constexpr int32_t kGmail = 539;
constexpr int32_t kYahooMail = 2606;
constexpr int32_t kWorkspace = 4416;
constexpr int32_t kWorkspaceToolArchive = 4417;
constexpr int32_t kExcelXml = 1248;

struct Marker {
    std::string_view text;
    int32_t format;
};

// X-Mailer values of mail programs, tried in this order.
constexpr std::array kMailers = {
    Marker{"QUALCOMM Windows Eudora", 933},
    Marker{"Evolution", 538},
    Marker{"(Global Message Exchange)", 540},
    Marker{"Microsoft Windows Mail", 545},
    Marker{"Open WebMail", 550},
    Marker{"Microsoft Office Outlook, Build 11", 571},
    Marker{"Microsoft Outlook IMO, Build 9", 574},
    Marker{"Microsoft Outlook Express", 575},
    Marker{"The Bat!", 2604},
};

// User-Agent values. Thunderbird names itself "Mozilla Thunderbird" up to
// version 2 and "Thunderbird/<version>" after the Gecko token since then.
constexpr std::array kUserAgents = {
    Marker{"Internet Messaging Program (IMP)", 542},
    Marker{"Mutt/", 546},
    Marker{"Mozilla Thunderbird", 2605},
    Marker{" Thunderbird/", 2605},
};

// Office documents saved as a MIME message name their XML vocabulary near
// the start. The flagged ones are not taken when the file names a sender:
// a letter may quote them.
struct OfficeMarker {
    std::string_view text;
    int32_t format;
    bool notInLetters;
};
constexpr std::array kOfficeMarkers = {
    OfficeMarker{"urn:schemas-microsoft-com:office:word", 1249, true},
    OfficeMarker{"urn:schemas-microsoft-com:office:excel", 1248, false},
    OfficeMarker{"urn:schemas-microsoft-com:office:powerpoint", 718, true},
    OfficeMarker{"urn:schemas-microsoft-com:office:infopath", 2843, true},
    OfficeMarker{"urn:schemas-microsoft-com:office:frontpage", 3317, true},
    OfficeMarker{"urn:schemas-microsoft-com:office:activation", 1247, true},
    OfficeMarker{"\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"", 4226, true},
};

// The signing domains (the d= tag of RFC 6376 3.5 and of DomainKeys, RFC
// 4870 3.3) of the Gmail and Yahoo! Mail services, as their servers sign.
constexpr std::string_view kGmailDomain = "gmail.com";
constexpr std::string_view kYahooDomain = "yahoo.com";

constexpr uint64_t kFastBudget = 1048576;
constexpr uint64_t kClientWindow = 4096;
constexpr std::size_t kValueLength = 255;
// A whole-file search's value loop reads at most this many values; the
// text slots hold no more.
constexpr int kMostValues = ZV_TEXT_SLOTS - 1;

// ---- the message as text -------------------------------------------------------

// How far the searches that may cover the whole message reach: "Search
// Depth" 1 (fast) 1 MiB, 2 the pipeline's budget for the file, 0 nothing,
// any other value that many bytes.
uint64_t MailBudget(const Interpretation &call) {
    switch (call.rec.dwSearchDepth) {
    case 1: return kFastBudget;
    case 2: return call.rec.dwFileSize == 0xFFFFFFFF ? kFastBudget : call.Budget();
    default: return call.rec.dwSearchDepth;
    }
}

// The examined file's characters: bytes, or in a UTF-16LE file the units
// that follow its byte order mark, whose low bytes the searches compare.
class MailText {
public:
    MailText(Interpretation &call, bool wide) : call_(call), wide_(wide), step_(wide ? 2 : 1), start_(wide ? 2 : 0) {}

    bool Wide() const { return wide_; }
    uint64_t Step() const { return step_; }

    // The first occurrence of `text` that begins in [start, end), in any
    // case; -1 when there is none.
    int64_t Find(std::string_view text, uint64_t start, uint64_t end) const {
        if (start >= end) return -1;
        return io::FindTextInFile(call_.reader, text, end - start, start, false, wide_, call_.rec);
    }

    // The first header field `name` (with its colon) that opens a line in
    // [start, end).
    int64_t FindField(std::string_view name, uint64_t start, uint64_t end) const {
        while (start < end) {
            const int64_t at = Find(name, start, end);
            if (at < 0 || OpensLine(static_cast<uint64_t>(at))) return at;
            start = static_cast<uint64_t>(at) + step_;
        }
        return -1;
    }

    // Where the value of a field found at `at` begins.
    uint64_t ValueOffset(int64_t at, std::string_view name) const { return static_cast<uint64_t>(at) + name.size() * step_; }

    struct Value {
        std::string text;   // UTF-8 for a wide file
        uint64_t end = 0;   // the file offset just after what was read
    };

    // A field value from `offset`: up to `limit` characters, to the end of
    // the field (folded lines joined), or to `stop` when given. Control
    // characters other than the tab become '.'.
    Value ReadValue(uint64_t offset, std::size_t limit, char stop = '\0', bool unfold = true) const {
        Value value;
        const std::vector<uint8_t> bytes = ReadBlock(call_.reader, call_.rec, offset, (limit + 64) * 4 * step_);
        std::u16string units;
        std::size_t i = 0;
        const auto at = [&](std::size_t k) -> int {
            if (k * step_ + step_ > bytes.size()) return -1;
            return wide_ ? bytes[k * 2] | bytes[k * 2 + 1] << 8 : bytes[k];
        };
        while (units.size() < limit) {
            int c = at(i);
            if (c <= 0 || (stop != '\0' && c == stop)) break;
            if (c == '\r' || c == '\n') {
                std::size_t next = i + 1;
                if (c == '\r' && at(next) == '\n') ++next;
                const int after = at(next);
                if (!unfold || (after != ' ' && after != '\t')) break;
                i = next;  // the fold: the line end goes, the blank stays
                continue;
            }
            if ((c < 0x20 && c != '\t') || c == 0x7F) c = '.';
            units.push_back(static_cast<char16_t>(c));
            ++i;
        }
        value.end = offset + i * step_;
        if (wide_) {
            value.text = plat::Utf16ToUtf8(units);
        } else {
            value.text.reserve(units.size());
            for (const char16_t u : units) value.text.push_back(static_cast<char>(u));
        }
        return value;
    }

    // True when a blank line lies in [start of text, end): the end of the
    // header block. LF, CR LF and CR all end lines.
    bool BlankLineBefore(uint64_t end) const {
        constexpr std::size_t kChunk = 65536;
        bool lineStart = true, afterCr = false;
        for (uint64_t offset = start_; offset < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, end - offset));
            const std::vector<uint8_t> bytes = ReadBlock(call_.reader, call_.rec, offset, want);
            if (bytes.empty() || engine::StopRequested()) return false;
            for (std::size_t k = 0; k < bytes.size(); k += step_) {
                const uint8_t c = bytes[k];
                if (c == '\n') {
                    if (afterCr) {
                        afterCr = false;
                    } else if (lineStart) {
                        return true;
                    }
                    lineStart = true;
                } else if (c == '\r') {
                    if (lineStart) return true;
                    lineStart = afterCr = true;
                } else {
                    lineStart = afterCr = false;
                }
            }
            offset += bytes.size() - bytes.size() % step_;
            if (bytes.size() < step_) break;
        }
        return false;
    }

    // The opening of the file as narrow text, long enough for the header
    // block of a message that passed many relays: its bytes, or the low
    // bytes of a wide file's characters (others become '?').
    std::string_view Head() {
        constexpr std::size_t kHeadLength = 65536;
        if (!headRead_) {
            headRead_ = true;
            head_ = ReadBlock(call_.reader, call_.rec, 0, kHeadLength * step_);
            if (wide_) {
                std::size_t n = 0;
                for (std::size_t k = start_; k + 1 < head_.size(); k += 2) {
                    const uint16_t u = static_cast<uint16_t>(head_[k] | head_[k + 1] << 8);
                    if (u == 0) break;
                    head_[n++] = u < 0x80 ? static_cast<uint8_t>(u) : '?';
                }
                head_.resize(n);
            }
        }
        return {reinterpret_cast<const char *>(head_.data()), head_.size()};
    }

private:
    bool OpensLine(uint64_t at) const {
        if (at <= start_) return true;
        uint8_t before = 0;
        if (ReadAt(call_.reader, call_.rec, at - step_, std::span<uint8_t>(&before, 1)) != 1) return false;
        return before == '\n' || before == '\r';
    }

    Interpretation &call_;
    bool wide_;
    uint64_t step_;
    uint64_t start_;
    bool headRead_ = false;
    std::vector<uint8_t> head_;
};

// The value with one leading space dropped, as the sender, recipient,
// subject and date fields are examined.
std::string_view DropOneSpace(std::string_view v) {
    if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return v;
}

std::string_view TrimBlanks(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// "d=" followed by the domain, which ends the tag or the value.
bool SignedByDomain(std::string_view value, std::string_view domain) {
    for (std::size_t at = value.find("d="); at != std::string_view::npos; at = value.find("d=", at + 1)) {
        if (at > 0 && AsciiWordChar(value[at - 1])) continue;  // bh=, the tag is "d" alone
        std::string_view rest = value.substr(at + 2);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (!StartsWithNoCase(rest, domain)) continue;
        rest.remove_prefix(domain.size());
        if (rest.empty() || rest.front() == ';' || rest.front() == ' ' || rest.front() == '\t') return true;
    }
    return false;
}

// One examination of a stored message.
class MailExamination {
public:
    MailExamination(Interpretation &call, bool wide)
        : call_(call), text_(call, wide), budget_(MailBudget(call)), mostValues_(kMostValues - call.TextCursor()) {}

    Verdict Run();

private:
    void NumberField(NumberFieldKind kind, uint32_t value) {
        call_.Number(slot_, kind, value);
        if (slot_ < ZV_NUMBER_SLOTS - 1) ++slot_;
    }
    bool Is(int32_t format) const { return call_.Format() == format; }
    bool KeepsFormat() const { return Is(kWebArchive) || Is(kMailbox); }
    // A structure of the message: the format when no client was named,
    // else a Secondary ID.
    void Structure(int32_t format) {
        if (!refined_) {
            call_.Refine(format);
            call_.RaiseAccuracy(Accuracy::High);
        } else {
            NumberField(NumberFieldKind::SecondaryId, static_cast<uint32_t>(format));
        }
    }
    // A signed message: its structure and its protection, each noted once
    // however many of its content types and parameters tell it.
    void Signed() {
        if (!signedNoted_) Structure(kSignedMime);
        signedNoted_ = true;
    }
    void Protected() {
        if (!protectionNoted_) NumberField(NumberFieldKind::FileProtection, 2);
        protectionNoted_ = true;
    }
    // An Office document saved as MIME. A page saved as a web archive stays
    // the web archive; the program's document format is kept beside it.
    void OfficeDocument(int32_t format) {
        if (Is(kWebArchive)) {
            NumberField(NumberFieldKind::SecondaryId, static_cast<uint32_t>(format));
            refined_ = true;
        } else {
            Choose(format, true);
        }
    }
    void Choose(int32_t format, bool certain) {
        call_.Refine(format);
        if (certain) call_.RaiseAccuracy(Accuracy::High);
        refined_ = true;
    }
    std::optional<std::string> ClientValue(std::string_view field, uint64_t window) {
        const int64_t at = text_.FindField(field, 0, window);
        if (at < 0) return std::nullopt;
        return text_.ReadValue(text_.ValueOffset(at, field), kValueLength).text;
    }

    void ClientRules();
    void Party(std::string_view field, TextFieldKind kind, bool &seen);
    void SubjectAndDate();
    Verdict Mime(int64_t mimeAt);
    void ContentTypes();
    void Protocols();
    void WithoutMime();
    Verdict Verify();

    Interpretation &call_;
    MailText text_;
    uint64_t budget_;
    int mostValues_;
    bool refined_ = false;
    bool senderSeen_ = false;
    bool recipientSeen_ = false;
    bool signedNoted_ = false;
    bool protectionNoted_ = false;
    int slot_ = 0;
    uint64_t valueEnd_ = 0;
};

void MailExamination::ClientRules() {
    if (const auto mailer = ClientValue("X-Mailer: ", kClientWindow)) {
        for (const Marker &m : kMailers) {
            if (mailer->find(m.text) == std::string::npos) continue;
            Choose(m.format, true);
            break;
        }
    }
    if (call_.header.Matches(0, "X-GM-THRID: ")) Choose(kGmail, false);
    if (!refined_) {
        if (const auto agent = ClientValue("User-Agent: ", kClientWindow)) {
            for (const Marker &m : kUserAgents) {
                if (agent->find(m.text) == std::string::npos) continue;
                Choose(m.format, true);
                break;
            }
        }
    }
    if (!refined_) {
        if (const auto dkim = ClientValue("DKIM-Signature: ", kClientWindow); dkim && SignedByDomain(*dkim, kGmailDomain))
            Choose(kGmail, true);
    }
    if (!refined_ && text_.Find("eGram No:", 0, kClientWindow) >= 0) Choose(3320, false);
    if (!refined_ && text_.FindField("X-Becky-Status: ", 0, 1024) >= 0) Choose(4798, false);
    if (!refined_) {
        if (const auto key = ClientValue("DomainKey-Signature: ", kClientWindow)) {
            if (SignedByDomain(*key, kGmailDomain)) {
                Choose(kGmail, true);
            } else if (SignedByDomain(*key, kYahooDomain)) {
                Choose(kYahooMail, true);
            }
        }
    }
    if (!refined_) {
        if (const auto id = ClientValue("Message-ID: ", kClientWindow)) {
            if (id->find("<Pine.") != std::string::npos) {
                Choose(577, true);
            } else if (id->size() > 35 && (*id)[7] == '-' && (*id)[35] == '@') {
                Choose(578, true);  // Hotmail's message identifiers
            }
        }
    }
}

// The sender ("From:", or a mailbox's envelope line) or the recipient
// ("To:"). A value that opens with a tab or a digit is a printed form's
// field or a count, no address.
void MailExamination::Party(std::string_view field, TextFieldKind kind, bool &seen) {
    const int64_t at = field == "From " ? text_.Find(field, 0, budget_) : text_.FindField(field, 0, budget_);
    if (at < 0) return;
    const MailText::Value read = text_.ReadValue(text_.ValueOffset(at, field), kValueLength);
    const std::string_view value = DropOneSpace(read.text);
    if (!value.empty() && (value.front() == '\t' || IsDigit(value.front()))) return;
    seen = true;
    if (kind == TextFieldKind::NameTo) call_.RaiseAccuracy(Accuracy::High);
    if (const std::string_view shown = TrimBlanks(value); !shown.empty()) call_.TextAtCursor(kind, shown);
}

void MailExamination::SubjectAndDate() {
    if (const int64_t at = text_.FindField("Subject:", 0, budget_); at >= 0) {
        call_.RaiseAccuracy(Accuracy::High);
        const std::string value = text_.ReadValue(text_.ValueOffset(at, "Subject:"), kValueLength).text;
        if (const std::string_view shown = TrimBlanks(value); !shown.empty())
            call_.TextAtCursor(TextFieldKind::Subject, shown);
    }
    if (!call_.work.MetadataOn()) return;
    for (const std::string_view field : {"Date:", "Sent:"}) {
        const int64_t at = text_.FindField(field, 0, budget_);
        if (at < 0) continue;
        const std::string value = text_.ReadValue(text_.ValueOffset(at, field), kValueLength).text;
        if (const std::string_view shown = TrimBlanks(value); !shown.empty())
            call_.TextAtCursor(TextFieldKind::DateCreatedSent, shown);
        break;
    }
}

// The content types of the header and of the parts. A multipart/signed
// one makes the message a signed MIME message.
void MailExamination::ContentTypes() {
    constexpr std::string_view kField = "Content-Type: ";
    for (int n = 0; n < mostValues_; ++n) {
        const int64_t at = text_.FindField(kField, valueEnd_, budget_);
        if (at < 0) return;
        const MailText::Value value = text_.ReadValue(text_.ValueOffset(at, kField), kValueLength, ';');
        valueEnd_ = std::max(value.end, text_.ValueOffset(at, kField) + text_.Step());
        const std::string_view type = TrimBlanks(value.text);
        if (type.empty()) continue;
        if (ContainsNoCase(type, "multipart/signed")) {
            if (!KeepsFormat()) Signed();
            call_.RaiseAccuracy(Accuracy::High);
            Protected();
        }
        call_.TextAtCursor(TextFieldKind::MimeType, type);
    }
}

// The protocol parameter of a signed message's content type (RFC 1847
// 2.1): the signature's own content type.
void MailExamination::Protocols() {
    constexpr std::string_view kParameter = "protocol=";
    for (int n = 0; n < mostValues_; ++n) {
        const int64_t at = text_.Find(kParameter, valueEnd_, budget_);
        if (at < 0) return;
        const MailText::Value value = text_.ReadValue(text_.ValueOffset(at, kParameter), kValueLength, ';');
        // Always past the match, whatever the value: the next search begins
        // behind it.
        valueEnd_ = std::max(value.end, text_.ValueOffset(at, kParameter));
        std::string_view protocol = TrimBlanks(value.text);
        if (protocol.empty()) continue;
        if (ContainsNoCase(protocol, "application/x-pkcs7-signature") ||
            ContainsNoCase(protocol, "application/pkcs7-signature")) {
            if (!Is(kWebArchive)) Signed();
            Protected();
        }
        if (protocol.starts_with('"')) protocol.remove_prefix(1);
        if (protocol.ends_with('"')) protocol.remove_suffix(1);
        if (!protocol.empty()) call_.TextAtCursor(TextFieldKind::Compressor, protocol);
    }
}

Verdict MailExamination::Mime(int64_t mimeAt) {
    constexpr std::string_view kField = "MIME-Version: ";
    if (mimeAt > 0) call_.RaiseAccuracy(Accuracy::High);
    if (!refined_) {
        if (const auto type = ClientValue("X-Document-Type: ", 64); type && type->find("Workbook") != std::string::npos)
            OfficeDocument(kExcelXml);
    }
    for (const OfficeMarker &m : kOfficeMarkers) {
        if (refined_) break;
        if (m.notInLetters && senderSeen_) continue;
        if (text_.Find(m.text, 0, 1024) >= 0) OfficeDocument(m.format);
    }
    const uint64_t versionAt = text_.ValueOffset(mimeAt, kField);
    if (!refined_ && text_.ReadValue(versionAt, kValueLength).text.find("Apple Message framework") != std::string::npos)
        Choose(536, true);
    // A blank line ends the header block: a MIME-Version field behind it
    // belongs to a part or a quoted message, not to this one.
    if (text_.BlankLineBefore(static_cast<uint64_t>(mimeAt))) {
        WithoutMime();
        return Verify();
    }
    if (!KeepsFormat()) Structure(kMimeMessage);

    const MailText::Value version = text_.ReadValue(versionAt, 6, '\0', false);
    if (const std::string_view shown = TrimBlanks(version.text); !shown.empty())
        call_.TextAtCursor(TextFieldKind::FileVersion, shown);
    // The content types, wherever the header puts them beside the version
    // (RFC 5322 3.6 sets no order), then those of the parts; the signature
    // protocol is a parameter of one of them.
    valueEnd_ = 0;
    ContentTypes();
    valueEnd_ = 0;
    Protocols();
    return Verify();
}

// Without a MIME header: uuencoded content ("begin", the octal mode, the
// name; POSIX uuencode) and Outlook's rich-text attachment.
void MailExamination::WithoutMime() {
    if (const int64_t at = text_.FindField("begin ", 0, budget_); at >= 0) {
        const MailText::Value read = text_.ReadValue(text_.ValueOffset(at, "begin "), 4, '\0', false);
        const std::string_view mode = read.text;
        const auto octal = [](char c) { return c >= '0' && c <= '7'; };
        if (mode.size() >= 3 && octal(mode[0]) && octal(mode[1]) && octal(mode[2])) {
            if (!KeepsFormat()) Structure(kUuMessage);
            NumberField(NumberFieldKind::UnixPermissions,
                        static_cast<uint32_t>((mode[0] - '0') * 100 + (mode[1] - '0') * 10 + (mode[2] - '0')));
        }
    }
    if (text_.FindField("Content-Type: application/ms-tnef", 0, budget_) >= 0 && !KeepsFormat())
        Structure(kRichTextMessage);
}

// A plain message, a MIME message or a uuencoded one must open with a
// message's header block. A printed memo's "From: " or "To: " followed by
// a tab is none. The sender, date and recipient fields together in the
// first 512 bytes make the message certain.
Verdict MailExamination::Verify() {
    if (!Is(kMessage) && !Is(kMimeMessage) && !Is(kUuMessage)) return Verdict::Accept;
    constexpr uint64_t kWindow = 512;
    const auto any = [&](std::initializer_list<std::string_view> texts) {
        for (const std::string_view t : texts)
            if (text_.Find(t, 0, kWindow) >= 0) return true;
        return false;
    };
    if (any({"From: \t", "To: \t"})) return Verdict::Reject;
    if (!HoldsMessageHeader(text_.Head())) return Verdict::Reject;
    if (any({"From:", "-sender: ", "X-From_: "}) && any({"Sent: ", "Date: ", "Received: "}) &&
        any({"To: ", "BCC: ", "x-receiver: ", "for "}))
        call_.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

Verdict MailExamination::Run() {
    if (Is(kMailbox) && !OpensMailbox(text_.Head())) return Verdict::Reject;
    if (Is(kWebArchive) && !OpensWebArchive(text_.Head())) return Verdict::Reject;
    // A message proposed by its first header lines may open a mailbox or a
    // saved web page.
    if (!Is(kMailbox) && OpensMailbox(text_.Head())) call_.Refine(kMailbox);
    if (!Is(kWebArchive) && !Is(kMailbox) && OpensWebArchive(text_.Head())) call_.Refine(kWebArchive);
    if (Is(kMailbox)) refined_ = senderSeen_ = true;
    NumberField(NumberFieldKind::CharacterSet, text_.Wide() ? 9 : 8);

    ClientRules();
    Party(Is(kMailbox) ? "From " : "From:", TextFieldKind::AuthorFrom, senderSeen_);
    Party("To:", TextFieldKind::NameTo, recipientSeen_);
    if (senderSeen_ || recipientSeen_) SubjectAndDate();

    if (const int64_t mimeAt = text_.FindField("MIME-Version: ", 0, budget_); mimeAt >= 0) return Mime(mimeAt);
    WithoutMime();
    return Verify();
}

}  // namespace

Verdict InterpretMailMessage(Interpretation &call) {
    // Groove workspaces are stored as MIME messages that name their
    // version near the start.
    if (const int64_t at = io::FindTextInFile(call.reader, " (Groove 2)", 160, 0, false, false, call.rec); at >= 0) {
        call.Refine(at < 32 ? kWorkspace : kWorkspaceToolArchive);
        return Verdict::Accept;
    }
    const ByteView &h = call.header;
    // UTF-16LE text: the byte order mark, then a printable ASCII character.
    const bool wide = h.U8(0) == 0xFF && h.U8(1) == 0xFE && h.U8(2) >= 0x20 && h.U8(2) < 0x7F && h.U8(3) == 0;
    MailExamination examination(call, wide);
    return examination.Run();
}

}  // namespace zv::interp
