// Bounds-checked reads of little- and big-endian numbers from a block of
// bytes, usually the header buffer of the identify call. A read that does not
// lie wholly inside the block gives 0, so an interpreter that tests a fixed
// offset of a short file sees a zero field, never bytes from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv::interp {

class ByteView {
public:
    constexpr ByteView() = default;
    constexpr explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    constexpr std::size_t size() const { return bytes_.size(); }
    constexpr std::span<const uint8_t> bytes() const { return bytes_; }

    // True when [offset, offset + length) lies inside the block.
    constexpr bool Has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    constexpr uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }

    constexpr uint16_t LE16(std::size_t offset) const {
        if (!Has(offset, 2)) return 0;
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    constexpr uint16_t BE16(std::size_t offset) const {
        if (!Has(offset, 2)) return 0;
        return static_cast<uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
    }
    constexpr uint32_t LE32(std::size_t offset) const {
        if (!Has(offset, 4)) return 0;
        return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 16 | static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    constexpr uint32_t BE32(std::size_t offset) const {
        if (!Has(offset, 4)) return 0;
        return static_cast<uint32_t>(bytes_[offset]) << 24 | static_cast<uint32_t>(bytes_[offset + 1]) << 16 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 8 | static_cast<uint32_t>(bytes_[offset + 3]);
    }

    // The bytes at offset as text when all of them lie inside; empty otherwise.
    std::string_view Text(std::size_t offset, std::size_t length) const {
        if (!Has(offset, length)) return {};
        return {reinterpret_cast<const char *>(bytes_.data() + offset), length};
    }

    // True when the bytes at offset equal text exactly.
    bool Matches(std::size_t offset, std::string_view text) const { return Text(offset, text.size()) == text; }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace zv::interp
