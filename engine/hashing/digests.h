// The digest suite: SHA-1, SHA-256, SHA-384, SHA-512, MD5, MD4, CRC-32 and
// the 32-bit byte sum, any selection, fed once with the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace zv::hashing {

// Where MD4 comes from. OpenSSL 3 keeps MD4 in its legacy provider, which
// the system configuration normally leaves unloaded; the engine loads it into
// a library context of its own, so no configuration file matters. Where that
// provider is not installed, Nettle's MD4 stands in. Chosen once per process.
enum class Md4Source { OpenSslLegacy, Nettle };
Md4Source ActiveMd4Source();

// Selection bits, the same as dwHashCodes.
inline constexpr uint32_t kChecksum = 0x01, kSha1 = 0x02, kMd5 = 0x04, kMd4 = 0x08, kCrc32 = 0x10,
                          kSha256 = 0x20, kSha384 = 0x40, kSha512 = 0x80;
inline constexpr uint32_t kAllDigests = 0xFF;

struct DigestValues {
    uint32_t checksum = 0;
    std::array<uint8_t, 20> sha1{};
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 16> md4{};
    std::array<uint8_t, 4> crc32{};  // most significant byte first
    std::array<uint8_t, 32> sha256{};
    std::array<uint8_t, 48> sha384{};
    std::array<uint8_t, 64> sha512{};
    uint32_t done = 0;  // the bits whose values are final
};

class DigestSet {
public:
    // md4 names the MD4 source; the default is ActiveMd4Source().
    explicit DigestSet(uint32_t wanted);
    DigestSet(uint32_t wanted, Md4Source md4);
    ~DigestSet();
    DigestSet(const DigestSet &) = delete;
    DigestSet &operator=(const DigestSet &) = delete;

    // The bits this set computes (a digest whose context could not be made
    // is left out).
    uint32_t wanted() const;
    void Update(std::span<const uint8_t> bytes);
    // The running byte sum, valid at any time.
    uint32_t checksum() const;
    // Finishes every digest; only the bits in done are valid.
    DigestValues Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One-shot helper.
DigestValues Digest(std::span<const uint8_t> bytes, uint32_t wanted);

}  // namespace zv::hashing
