// Internet messages as stored text: a message is named only when its start
// holds a header block in the form that mail takes (RFC 5322 section 2.2: a
// field name of printable characters, a colon, the value, and folded lines
// that begin with a space or a tab). A "From: " line in a letter, a note or
// a release note is no message. A mailbox opens with the envelope line of
// its first message; a web page saved as MIME opens with the header block
// of a multipart/related aggregate.
#include <optional>
#include <string_view>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/text_lines.h"

namespace zv::interp {
namespace {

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
Block ReadBlock(LineReader &lines, std::optional<std::string_view> &ender) {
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
        Block block = ReadBlock(lines, ender);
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

std::string_view HeaderText(Interpretation &call) { return call.header.Text(0, call.header.size()); }

}  // namespace

Verdict InterpretInternetMessage(Interpretation &call) {
    return HoldsMessageHeader(HeaderText(call)) ? Verdict::Accept : Verdict::Reject;
}

// A mailbox: the envelope line of its first message, then that message's
// header lines.
Verdict InterpretMailbox(Interpretation &call) {
    LineReader lines(HeaderText(call));
    std::string_view line;
    Field field;
    const bool mailbox = lines.Next(line) && IsEnvelopeLine(line) && lines.Next(line) && ParseField(line, field);
    return mailbox ? Verdict::Accept : Verdict::Reject;
}

// A web page saved as MIME (RFC 2557): the header block that opens the file
// makes it a multipart/related aggregate, and it is no letter: it names no
// sender, or the browser that saved it.
Verdict InterpretWebArchive(Interpretation &call) {
    LineReader lines(HeaderText(call));
    std::optional<std::string_view> ender;
    const Block block = ReadBlock(lines, ender);
    return block.related && (!block.from || block.savedPage) ? Verdict::Accept : Verdict::Reject;
}

}  // namespace zv::interp
