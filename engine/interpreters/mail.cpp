// Internet messages as stored text: a message is named only when its start
// holds a header block in the form that mail takes (RFC 5322 section 2.2: a
// field name of printable characters, a colon, the value, and folded lines
// that begin with a space or a tab). A "From: " line in a letter, a note or
// a release note is no message.
#include <string_view>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/text_lines.h"

namespace zv::interp {
namespace {

// The name of a header field line ("Name:" with a name of the printable
// characters 33 to 126 other than the colon), or empty for any other line.
std::string_view FieldName(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 33 || c > 126) return {};
    }
    return line.substr(0, colon);
}

// One run of header lines: the fields counted and the two that every
// message carries (RFC 5322 3.6: the originator and the origination date).
struct Block {
    int fields = 0;
    bool from = false;
    bool date = false;
    bool afterEnvelope = false;  // right after an mbox "From " line (RFC 4155)

    // Three fields or more, among them the sender and the date; a stored
    // mailbox's envelope line stands for both.
    bool IsMessageHeader() const { return fields >= 3 && (from || afterEnvelope) && (date || afterEnvelope); }
};

// True when the text holds a header block that is a message's.
bool HoldsMessageHeader(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    Block block;
    bool envelope = false;  // the previous line was an envelope line
    while (lines.Next(line)) {
        if (block.fields > 0 && !line.empty() && (line.front() == ' ' || line.front() == '\t')) continue;
        const std::string_view name = FieldName(line);
        if (!name.empty()) {
            if (block.fields == 0) block.afterEnvelope = envelope;
            ++block.fields;
            block.from |= EqualNoCase(name, "From");
            block.date |= EqualNoCase(name, "Date");
            envelope = false;
            continue;
        }
        // Any other line ends the block.
        if (block.IsMessageHeader()) return true;
        block = {};
        envelope = line.starts_with("From ");
    }
    return block.IsMessageHeader();
}

}  // namespace

Verdict InterpretInternetMessage(Interpretation &call) {
    return HoldsMessageHeader(call.header.Text(0, call.header.size())) ? Verdict::Accept : Verdict::Reject;
}

}  // namespace zv::interp
