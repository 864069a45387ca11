/*
 * Implements the shared helpers that fields.h declares. ReadUInt16 and ReadUInt32 share one
 * template that assembles bytes in either order. ReadTextField reads one byte at a time and asks
 * Classify, per TextMode, whether to store the byte or stop. AddTextField and AddNumberField fill
 * the record's slots, and only when the record asks for metadata. A text slot counts as free while
 * its text is empty; a number slot counts as free while its kind is 0.
 */
#include "engine/interpreters/fields.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/utf.h"

namespace zv::interp {
namespace {

constexpr std::size_t kTextReadLimit = 4096;
constexpr std::size_t kNameLimit = 31;
// This is the budget for the whole stored "name=text" string. A 31-byte name plus '=' takes 32
// bytes, which leaves 223 bytes for the text.
constexpr std::size_t kFieldTextLimit = 255;

bool MetadataRequested(const FileIdRecord &rec) { return (rec.dwMetadata & ZV_META_COLLECT) != 0; }

// Gives 0 rather than a wrapped unsigned difference when the position is already at or past the
// file size.
uint64_t Remaining(io::ZVFILE &reader) {
    const uint64_t pos = io::zvTELL(reader);
    return pos < reader.fileSize ? reader.fileSize - pos : 0;
}

template <std::size_t N>
uint32_t ReadOrdered(io::ZVFILE &reader, char order) {
    // Checking the remaining length first means a short read returns 0 without consuming a partial
    // value.
    if (reader.mode == io::ReaderMode::Closed || Remaining(reader) < N) return 0;
    uint8_t bytes[N] = {};
    if (io::zvRead(bytes, 1, N, &reader) != N) return 0;
    const bool bigEndian = std::toupper(static_cast<unsigned char>(order)) == 'H';
    uint32_t value = 0;
    // For little-endian order the bytes are taken last to first. For example, bytes 0x34 0x12 with
    // order 'L' give 0x12 and then 0x34, so the value is 0x1234.
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = bigEndian ? i : N - 1 - i;
        value = value << 8 | bytes[at];
    }
    return value;
}

// What a character means to ReadTextField in a given mode.
enum class Step { Store, End };

Step Classify(TextMode mode, int raw, uint32_t flags, char &out) {
    switch (mode) {
    case TextMode::Mapped:
        // The raw 0 is tested before mapping because MapMetadataChar would turn it into '.', and
        // the text would then carry on.
        if (raw == 0) return Step::End;
        out = MapMetadataChar(raw, flags);
        return out == 0 ? Step::End : Step::Store;
    case TextMode::MappedAll:
        out = MapMetadataChar(raw, flags);
        // A raw 0 maps to '.', so only an unreplaced line break ends here.
        return out == 0 ? Step::End : Step::Store;
    case TextMode::Markup:
        if (raw == 0 || raw == '}' || raw == '<') return Step::End;
        out = static_cast<char>(raw);
        return Step::Store;
    case TextMode::Raw:
        out = static_cast<char>(raw);
        return Step::Store;
    case TextMode::Plain:
    default:
        switch (raw) {
        // These are the same control bytes that TextMode::Plain lists; every other byte, including
        // CR and LF, is stored.
        case 0: case 3: case 7: case 8: case 9: case 26: case 255: return Step::End;
        default: out = static_cast<char>(raw); return Step::Store;
        }
    }
}

// Stores text (cut at its first NUL) into a slot's buffer, cut at a UTF-8
// character boundary.
void StoreText(ZvTextField &slot, TextFieldKind kind, std::string_view text, std::string_view name) {
    text = text.substr(0, text.find('\0'));
    name = name.substr(0, name.find('\0'));
    slot.nKind = static_cast<int32_t>(kind);
    // Only these two kinds carry a name. For any other kind, a name passed in is ignored.
    const bool named = !name.empty() && (kind == TextFieldKind::Miscellaneous || kind == TextFieldKind::UnknownObject);
    if (!named) {
        zv::plat::CopyCut(slot.szText, text);
        return;
    }
    name = name.substr(0, zv::plat::Utf8CutLength(name, kNameLimit));
    std::string joined(name);
    joined += '=';
    // The text's cut is measured from what the name and '=' have already used. The cut falls at a
    // UTF-8 boundary, so no character is split.
    joined += text.substr(0, zv::plat::Utf8CutLength(text, kFieldTextLimit - joined.size()));
    zv::plat::CopyCut(slot.szText, joined);
}

}  // namespace

uint16_t ReadUInt16(io::ZVFILE &reader, char order) { return static_cast<uint16_t>(ReadOrdered<2>(reader, order)); }
uint32_t ReadUInt32(io::ZVFILE &reader, char order) { return ReadOrdered<4>(reader, order); }

char MapMetadataChar(int c, uint32_t flags) {
    switch (c & 0xFF) {
    case 0: case 3: case 6: case 7: case 8: case 9: case 11: case 14: case 15: case 26: case '-': case 255:
        return '.';
    case 10:
    case 13:
        return (flags & kMapReplaceCrLf) ? '.' : '\0';
    default:
        return static_cast<char>(c);
    }
}

std::size_t ReadTextField(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t offset, std::size_t maxLength,
                          std::span<char> buffer, TextMode mode, uint32_t mapFlags, uint32_t stride) {
    if (buffer.empty()) return 0;
    const std::size_t capacity = buffer.size() - 1;  // room for the terminator
    // Because stored never exceeds capacity, the terminator write after the loop always stays
    // inside the buffer.
    const std::size_t limit = std::min({maxLength, kTextReadLimit, capacity});
    std::size_t stored = 0;
    // A seek result of 0 means the seek succeeded. If it fails, the loop is skipped and the buffer
    // is left holding an empty string.
    if (io::zvSeek(reader, offset, 0, rec, static_cast<uint32_t>(std::min<std::size_t>(maxLength, UINT32_MAX))) == 0) {
        while (stored < limit && !io::zvEOF(reader)) {
            char out = 0;
            if (Classify(mode, io::zvGETC(reader) & 0xFF, mapFlags, out) == Step::End) break;
            buffer[stored++] = out;
            // This is a relative seek past the bytes between characters. When it fails, the text
            // ends after the character already stored.
            if (stride != 0 && io::zvSeek(reader, stride, 1, rec, 0) != 0) break;
        }
    }
    buffer[stored] = '\0';
    return stored;
}

std::u16string DecodeUtf16(std::span<const uint8_t> bytes, ByteOrder order, std::size_t maxUnits) {
    std::u16string units;
    // The test on i + 1 keeps both bytes of each unit in range, so an odd last byte is never read.
    for (std::size_t i = 0; i + 1 < bytes.size() && units.size() < maxUnits; i += 2) {
        const auto unit = static_cast<char16_t>(order == ByteOrder::Little ? bytes[i] | bytes[i + 1] << 8
                                                                           : bytes[i] << 8 | bytes[i + 1]);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return units;
}

std::size_t AppendUtf8Text(std::span<char> field, std::u16string_view units) {
    if (field.empty()) return 0;
    const std::size_t have = zv::plat::BoundedLength(field);
    const std::string utf8 = zv::plat::Utf16ToUtf8(units.substr(0, units.find(u'\0')));
    // The min keeps room at 0, with no wraparound, when the existing text already fills the field.
    const std::size_t room = field.size() - 1 - std::min(have, field.size() - 1);
    // The cut only falls at a character boundary. In an 8-byte field holding 5 bytes, room is 2,
    // so a following three-byte character is dropped whole.
    const std::size_t add = zv::plat::Utf8CutLength(utf8, room);
    std::memcpy(field.data() + have, utf8.data(), add);
    field[have + add] = '\0';
    return have + add;
}

bool AddNumberField(FileIdRecord &rec, int preferredSlot, NumberFieldKind kind, uint32_t value) {
    if (!MetadataRequested(rec)) return false;
    int slot = -1;
    // An out-of-range or occupied preferred slot falls back to the first free slot.
    if (preferredSlot >= 0 && preferredSlot < ZV_NUMBER_SLOTS && rec.NumberFields[preferredSlot].nKind == 0) {
        slot = preferredSlot;
    } else {
        for (int i = 0; i < ZV_NUMBER_SLOTS; ++i) {
            if (rec.NumberFields[i].nKind == 0) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return false;
    rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
    rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
    return true;
}

bool AddTextField(FileIdRecord &rec, int preferredSlot, TextFieldKind kind, std::string_view text,
                  std::string_view name) {
    // The null test refuses a default-constructed view, while an empty text is still stored. Since
    // a slot counts as free while its text is empty, an unnamed empty text leaves its slot free
    // for the next call.
    if (!MetadataRequested(rec) || text.data() == nullptr) return false;
    int slot = -1;
    if (preferredSlot >= 0 && preferredSlot < ZV_TEXT_SLOTS && rec.TextFields[preferredSlot].szText[0] == '\0') {
        slot = preferredSlot;
    } else {
        for (int i = 0; i < ZV_TEXT_SLOTS; ++i) {
            if (rec.TextFields[i].szText[0] == '\0') {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return false;
    StoreText(rec.TextFields[slot], kind, text, name);
    return true;
}

int FirstEmptyTextSlot(const FileIdRecord &rec) {
    // The last slot is never tested. It is returned as the fallback even when it already holds
    // text.
    for (int i = 0; i < ZV_TEXT_SLOTS - 1; ++i)
        if (rec.TextFields[i].szText[0] == '\0') return i;
    return ZV_TEXT_SLOTS - 1;
}

}  // namespace zv::interp
