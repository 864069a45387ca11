/*
 * Reads a VS_VERSIONINFO tree from a byte block and stores what it finds. ReadNode decodes one
 * node's length, key, and the offsets of its value and first child, clamping each offset to the
 * enclosing limit. EachChild uses ReadNode to walk siblings from one four-byte-aligned end to the
 * next. ParseVersionResource fills a VersionInfo from the root's fixed information and from the
 * first string table under StringFileInfo, and StoreVersionInfo turns that into number and text
 * fields. ReadVersionResourceAt and FindAndStoreVersionResource read the block from a known
 * offset, or from an offset found by searching for the root key, and then parse and store it.
 */
#include "engine/interpreters/version_resource.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

constexpr std::string_view kRootKey = "VS_VERSION_INFO";
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::size_t kMaxStrings = 256;
// A version resource is a few kilobytes; the length field allows 64 KiB.
constexpr std::size_t kMaxResource = 65535;

// Rounds up to the next multiple of four, so 13 becomes 16 and 16 stays 16.
constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

struct Node {
    std::size_t end = 0;       // one past the node's last byte
    std::size_t value = 0;     // where the value begins
    std::size_t children = 0;  // where the first child begins
    std::string key;           // as UTF-8
};

// Collects UTF-16LE units until a zero unit or end; an odd trailing byte is ignored, and `after`
// lands just past the terminator, never beyond end. A key "AB" at 6 reads units at 6 and 8, meets
// zero at 10, and sets after to 12.
std::string WideText(ByteView b, std::size_t at, std::size_t end, std::size_t &after) {
    std::u16string units;
    std::size_t i = at;
    for (; i + 2 <= end; i += 2) {
        const char16_t unit = b.LE16(i);
        if (unit == 0) {
            i += 2;
            break;
        }
        units.push_back(unit);
    }
    after = std::min(i, end);
    return plat::Utf16ToUtf8(units);
}

// The 8-bit counterpart of WideText, with the same stopping rule and the same clamping of `after`.
std::string NarrowText(ByteView b, std::size_t at, std::size_t end, std::size_t &after) {
    std::string text;
    std::size_t i = at;
    for (; i < end; ++i) {
        const uint8_t c = b.U8(i);
        if (c == 0) {
            ++i;
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    after = std::min(i, end);
    return text;
}

// The node at `at`, cut to `limit`; nothing when its header does not fit or
// its length is too small to hold it.
std::optional<Node> ReadNode(ByteView b, std::size_t at, std::size_t limit, VersionForm form) {
    const bool wide = form == VersionForm::Wide32;
    const std::size_t headerSize = wide ? 6 : 4;
    if (at >= limit || !b.Has(at, headerSize)) return std::nullopt;
    const std::size_t length = b.LE16(at);
    // Requiring at least one byte past the header makes end lie beyond at, so EachChild always
    // advances and cannot loop on a zero length.
    if (length < headerSize + 1) return std::nullopt;
    Node node;
    node.end = std::min(at + length, limit);
    const std::size_t valueLength = b.LE16(at + 2);
    const bool textValue = wide ? b.LE16(at + 4) == 1 : true;
    std::size_t afterKey = 0;
    node.key = wide ? WideText(b, at + headerSize, node.end, afterKey) : NarrowText(b, at + headerSize, node.end, afterKey);
    // The value starts at the key's end rounded up to four, clamped to the node.
    node.value = std::min(Align4(afterKey), node.end);
    // Text values count characters in the 32-bit form; some writers count
    // bytes instead, which the value readers tolerate by stopping at zero.
    const std::size_t valueBytes = wide && textValue ? valueLength * 2 : valueLength;
    // A wide text value of length 5 takes 10 bytes, so a value at 40 puts the children at
    // Align4(50) = 52.
    node.children = std::min(Align4(node.value + valueBytes), node.end);
    return node;
}

// The value of a string entry; leading zero characters are skipped.
std::string StringValue(ByteView b, const Node &node, VersionForm form) {
    std::size_t at = node.value;
    std::size_t after = 0;
    if (form == VersionForm::Wide32) {
        while (at + 2 <= node.end && b.LE16(at) == 0) at += 2;
        return WideText(b, at, node.end, after);
    }
    while (at < node.end && b.U8(at) == 0) ++at;
    return NarrowText(b, at, node.end, after);
}

// Calls visit(node) for each child of parent, in order.
template <class Visit>
void EachChild(ByteView b, const Node &parent, VersionForm form, Visit &&visit) {
    std::size_t at = parent.children;
    // The count bound caps how many siblings one walk reads, even when every node is valid.
    for (std::size_t count = 0; at < parent.end && count < kMaxStrings; ++count) {
        const std::optional<Node> child = ReadNode(b, at, parent.end, form);
        if (!child) return;
        if (!visit(*child)) return;
        at = Align4(child->end);
    }
}

TextFieldKind KindOfKey(std::string_view key) {
    struct Entry {
        std::string_view key;
        TextFieldKind kind;
    };
    static constexpr std::array kKeys = {
        Entry{"CompanyName", TextFieldKind::Company},
        Entry{"FileDescription", TextFieldKind::Description},
        Entry{"FileVersion", TextFieldKind::FileVersion},
        Entry{"InternalName", TextFieldKind::InternalName},
        Entry{"LegalCopyright", TextFieldKind::Copyright},
        Entry{"OriginalFilename", TextFieldKind::FileName},
        Entry{"ProductName", TextFieldKind::Product},
        Entry{"ProductVersion", TextFieldKind::ProductVersion},
        Entry{"Comments", TextFieldKind::Comments},
    };
    for (const Entry &e : kKeys)
        if (e.key == key) return e.kind;
    return TextFieldKind::Miscellaneous;
}

}  // namespace

bool ParseVersionResource(ByteView block, VersionForm form, VersionInfo &info) {
    const std::optional<Node> root = ReadNode(block, 0, block.size(), form);
    if (!root || root->key != kRootKey) return false;
    // The 52-byte fixed block must lie inside the buffer and fit between the value and the
    // children. Offsets 8 to 20 are the four version words after the signature and the structure
    // version.
    if (block.Has(root->value, kFixedInfoSize) && root->children - root->value >= kFixedInfoSize &&
        block.LE32(root->value) == kFixedInfoSignature) {
        info.hasFixedInfo = true;
        info.fileVersionHigh = block.LE32(root->value + 8);
        info.fileVersionLow = block.LE32(root->value + 12);
        info.productVersionHigh = block.LE32(root->value + 16);
        info.productVersionLow = block.LE32(root->value + 20);
    }
    // StringFileInfo holds one string table per language; the first one is
    // read.
    EachChild(block, *root, form, [&](const Node &child) {
        if (child.key != "StringFileInfo") return true;
        EachChild(block, child, form, [&](const Node &table) {
            EachChild(block, table, form, [&](const Node &entry) {
                info.strings.emplace_back(entry.key, StringValue(block, entry, form));
                return info.strings.size() < kMaxStrings;
            });
            return false;
        });
        return false;
    });
    return true;
}

void StoreVersionInfo(Interpretation &call, const VersionInfo &info) {
    if (info.hasFixedInfo) {
        call.Number(0, NumberFieldKind::FileVersion, info.fileVersionHigh);
        call.Number(1, NumberFieldKind::VersionExtension, info.fileVersionLow);
        call.Number(2, NumberFieldKind::ProductVersion, info.productVersionHigh);
        call.Number(3, NumberFieldKind::VersionExtension, info.productVersionLow);
    }
    for (const auto &[key, value] : info.strings) {
        // .NET compilers write a single space for every attribute left unset.
        if (value.find_first_not_of(" \t") == std::string::npos) continue;
        const TextFieldKind kind = KindOfKey(key);
        // Keys without a field kind keep their name in the text so the value stays identifiable.
        if (kind == TextFieldKind::Miscellaneous)
            call.TextAtCursor(kind, key + "=" + value);
        else
            call.TextAtCursor(kind, value);
    }
}

bool ReadVersionResourceAt(Interpretation &call, VersionForm form, uint64_t offset, uint64_t length) {
    const std::vector<uint8_t> bytes =
        ReadBlock(call.reader, call.rec, offset, static_cast<std::size_t>(std::min<uint64_t>(length, kMaxResource)));
    VersionInfo info;
    if (!ParseVersionResource(ByteView(bytes), form, info)) return false;
    StoreVersionInfo(call, info);
    return true;
}

bool FindAndStoreVersionResource(Interpretation &call, VersionForm form, uint64_t window) {
    const bool wide = form == VersionForm::Wide32;
    // Any result below the header size, negative ones included, returns false, since no node
    // header could precede the key.
    const int64_t key = io::FindTextInFile(call.reader, kRootKey, window, 0, true, wide, call.rec);
    const uint64_t headerSize = wide ? 6 : 4;
    if (key < static_cast<int64_t>(headerSize)) return false;
    // The key directly follows the node header, so a key found at 1000 in the wide form puts the
    // node at 994.
    return ReadVersionResourceAt(call, form, static_cast<uint64_t>(key) - headerSize, kMaxResource);
}

}  // namespace zv::interp
