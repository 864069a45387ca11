// Builds small fixture files from their documented structure: a test writes
// the fields of a header in order (or patches them at an offset) instead of
// pasting opaque bytes.
//
//   const std::string gif = zv::test::Bytes().Text("GIF89a").LE16(640).LE16(480)
//                               .U8(0xF7).Zeros(2).Text("\0;", 2).str();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zv::test {

class Bytes {
public:
    Bytes &U8(uint8_t v) { data_.push_back(static_cast<char>(v)); return *this; }
    Bytes &LE16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes &BE16(uint16_t v) { return U8(v >> 8).U8(v & 0xFF); }
    Bytes &LE32(uint32_t v) { return LE16(v & 0xFFFF).LE16(v >> 16); }
    Bytes &BE32(uint32_t v) { return BE16(v >> 16).BE16(v & 0xFFFF); }
    Bytes &Text(std::string_view text) { data_.append(text); return *this; }
    Bytes &Text(const char *text, std::size_t length) { data_.append(text, length); return *this; }
    // UTF-16LE units of an ASCII text.
    Bytes &Utf16LE(std::string_view text) {
        for (const char c : text) U8(static_cast<uint8_t>(c)).U8(0);
        return *this;
    }
    Bytes &Fill(std::size_t count, uint8_t v) { data_.append(count, static_cast<char>(v)); return *this; }
    Bytes &Zeros(std::size_t count) { return Fill(count, 0); }
    // Pads with zeros up to the given size (nothing when already longer).
    Bytes &PadTo(std::size_t size) { return size > data_.size() ? Zeros(size - data_.size()) : *this; }

    // Overwrites bytes at an offset, growing the data with zeros if needed.
    Bytes &PutU8At(std::size_t offset, uint8_t v) {
        PadTo(offset + 1);
        data_[offset] = static_cast<char>(v);
        return *this;
    }
    Bytes &PutLE16At(std::size_t offset, uint16_t v) { return PutU8At(offset, v & 0xFF).PutU8At(offset + 1, v >> 8); }
    Bytes &PutLE32At(std::size_t offset, uint32_t v) {
        return PutLE16At(offset, v & 0xFFFF).PutLE16At(offset + 2, v >> 16);
    }
    Bytes &PutBE16At(std::size_t offset, uint16_t v) { return PutU8At(offset, v >> 8).PutU8At(offset + 1, v & 0xFF); }
    Bytes &PutBE32At(std::size_t offset, uint32_t v) {
        return PutBE16At(offset, v >> 16).PutBE16At(offset + 2, v & 0xFFFF);
    }
    Bytes &PutTextAt(std::size_t offset, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) PutU8At(offset + i, static_cast<uint8_t>(text[i]));
        return *this;
    }

    std::size_t size() const { return data_.size(); }
    const std::string &str() const { return data_; }
    std::span<const uint8_t> span() const {
        return {reinterpret_cast<const uint8_t *>(data_.data()), data_.size()};
    }
    operator std::string() const { return data_; }

private:
    std::string data_;
};

}  // namespace zv::test
