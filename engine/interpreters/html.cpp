// HyperText Markup Language pages (HTML and HTML 5 alike): a page in UTF-16
// must show a tag of HTML near its start; the title element gives the title
// and makes the identification certain.
#include <array>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/markup_text.h"

namespace zv::interp {
namespace {

constexpr uint32_t kSingleByte = 8;
constexpr uint32_t kDoubleByte = 9;

// Tags that show a UTF-16 file to be a page, tried in this order within its
// first 512 bytes; only "<HTM>" must match in case.
struct PageTag {
    std::string_view text;
    bool caseSensitive;
};
constexpr std::array kPageTags = {
    PageTag{"<HTML>", false},  PageTag{"<HTM>", true},     PageTag{"<TITLE>", false},   PageTag{"<HEAD>", false},
    PageTag{"<HEADER>", false}, PageTag{"<META", false},   PageTag{"<!DOCTYPE", false}, PageTag{"<SCRIPT", false},
    PageTag{"<link", false},   PageTag{"<BODY", false},    PageTag{"<APPLET", false},   PageTag{"<OBJECT", false},
    PageTag{"<H3>", false},    PageTag{"<a href", false},  PageTag{"<a target>", false}, PageTag{"<center>", false},
    PageTag{"<font", false},   PageTag{"<img", false},
};

TextEncoding PageEncoding(const ByteView &h) {
    if (h.U8(0) == 0xFF && h.U8(1) == 0xFE) return TextEncoding::Utf16Le;
    if (h.U8(0) == 0xFE && h.U8(1) == 0xFF) return TextEncoding::Utf16Be;
    return TextEncoding::Narrow;
}

}  // namespace

Verdict InterpretHtml(Interpretation &call) {
    const TextEncoding encoding = PageEncoding(call.header);
    const bool wide = encoding != TextEncoding::Narrow;
    call.Number(0, NumberFieldKind::CharacterSet, wide ? kDoubleByte : kSingleByte);

    if (wide) {
        bool tagged = false;
        for (const PageTag &tag : kPageTags)
            if ((tagged = FindMarkupText(call, tag.text, 512, tag.caseSensitive, encoding) >= 0)) break;
        if (!tagged) return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::Medium);

    constexpr std::string_view kTitle = "<TITLE>";
    const int64_t at = FindMarkupText(call, kTitle, wide ? 2048 : 1024, false, encoding);
    if (at >= 0) {
        call.RaiseAccuracy(Accuracy::High);
        if (call.work.MetadataOn()) {
            const uint64_t from = static_cast<uint64_t>(at) + kTitle.size() * CharWidth(encoding);
            const std::string title = CollapseSpace(ReadMarkupValue(call, from, 255, encoding, "}<"));
            if (!title.empty()) call.TextAtCursor(TextFieldKind::Title, title);
        }
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
