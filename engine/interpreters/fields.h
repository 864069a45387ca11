// The helpers that every interpreter shares: numbers read through the guarded
// reader, texts read from the file into metadata fields, and the storing of
// text and number fields in the record's slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"
#include "engine/interpreters/field_kinds.h"
#include "engine/io/zvfile.h"

namespace zv::interp {

// ---- numbers through the reader ---------------------------------------

// Reads two bytes at the reader's position: order 'H' (either case) is
// big-endian (high byte first), any other letter little-endian. Gives 0 and
// reads nothing when fewer than two bytes remain.
uint16_t ReadUInt16(io::ZVFILE &reader, char order);
// The same for four bytes.
uint32_t ReadUInt32(io::ZVFILE &reader, char order);

// ---- texts from the file ------------------------------------------------

// How ReadTextField treats each character.
enum class TextMode : int {
    Plain = 0,       // 3, 7, 8, 9, 26, 255 and 0 end the text
    Mapped = 1,      // MapMetadataChar; a raw 0 ends the text
    Markup = 2,      // '}', '<' and 0 end the text (a value inside markup)
    Raw = 3,         // every byte stored as it is; 0 does not end the text
    MappedAll = 4,   // MapMetadataChar; a raw 0 becomes '.' and does not end it
};

// Map flags of MapMetadataChar (the record's dwReplaceCRLF).
inline constexpr uint32_t kMapReplaceCrLf = 1;

// The character to store for c: control characters that would garble a
// display (0, 3, 6-9, 11, 14, 15, 26, 255) and the hyphen-minus become '.';
// CR and LF become '.' with kMapReplaceCrLf, otherwise 0 (the text ends).
char MapMetadataChar(int c, uint32_t flags);

// Reads a text of at most maxLength characters (and never more than 4096)
// from the file at offset into buffer, always NUL-terminated. stride > 0
// skips that many bytes after each character (1 reads the low bytes of
// UTF-16LE text). The text also ends at the end of the file. Returns the
// number of bytes stored before the terminator (Raw mode may store zeros).
std::size_t ReadTextField(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t offset,
                          std::size_t maxLength, std::span<char> buffer, TextMode mode,
                          uint32_t mapFlags, uint32_t stride = 0);

// ---- UTF-16 texts ---------------------------------------------------------

enum class ByteOrder { Little, Big };

// The UTF-16 units of bytes in the given order, up to the first zero unit
// and at most maxUnits. A trailing odd byte is ignored.
std::u16string DecodeUtf16(std::span<const uint8_t> bytes, ByteOrder order, std::size_t maxUnits = 252);

// Appends UTF-16 text to a text field as correct UTF-8 (a surrogate pair is
// one four-byte character, a lone surrogate U+FFFD), cut at a character
// boundary so that the field stays NUL-terminated. Returns the new length.
std::size_t AppendUtf8Text(std::span<char> field, std::u16string_view units);

// ---- storing fields -------------------------------------------------------

// Stores a number field when metadata is requested: in the preferred slot
// when it is free (kind 0), otherwise in the first free slot. Returns false
// when metadata is off or every slot is taken (the field is dropped).
bool AddNumberField(FileIdRecord &rec, int preferredSlot, NumberFieldKind kind, uint32_t value);

// Stores a text field when metadata is requested: in the preferred slot when
// its text is empty, otherwise in the first empty slot; false when metadata
// is off or no slot is empty. The name is cut to 31 bytes and the text so
// that "name=text" fits 255 bytes; kinds Miscellaneous and UnknownObject with
// a name store "name=text", other kinds the text alone.
bool AddTextField(FileIdRecord &rec, int preferredSlot, TextFieldKind kind, std::string_view text,
                  std::string_view name = {});

// The first text slot whose text is empty, searched from slot 0; 23 when
// every slot is in use.
int FirstEmptyTextSlot(const FileIdRecord &rec);

}  // namespace zv::interp
