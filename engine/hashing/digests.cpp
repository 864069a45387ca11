/*
 * Computes the hash values a FileIdRecord can request, all in one pass over the bytes. SHA-1, MD5,
 * SHA-256, SHA-384 and SHA-512 go through OpenSSL EVP in a process-wide library context. MD4 comes
 * from that context's legacy provider when it is available and from nettle otherwise. CRC-32 comes
 * from zlib, and the checksum is a plain byte sum. A DigestSet is built with the wanted bits, fed
 * with Update and read once with Finish. ComputeFileDigests drives a DigestSet over the file in 16
 * KiB blocks, copies the finished values into the record and adds their bits to work.digestsDone
 * so a later call skips them.
 */
#include "engine/hashing/digests.h"

#include <nettle/md4.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/io/zvfile.h"
#include "engine/pipeline/guard.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::hashing {
namespace {

// A library context of our own with the default and legacy providers: the
// system's OpenSSL configuration (which leaves the legacy provider unloaded)
// plays no part. The message digests are fetched once.
class CryptoLibrary {
public:
    // If the context cannot be created, every handle stays null and For returns null for each bit.
    // MD4 is fetched only when the legacy provider loaded; otherwise md4_ stays null and DigestSet
    // uses nettle for MD4.
    CryptoLibrary() {
        ctx_ = OSSL_LIB_CTX_new();
        if (ctx_ == nullptr) return;
        default_ = OSSL_PROVIDER_load(ctx_, "default");
        legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
        sha1_ = EVP_MD_fetch(ctx_, "SHA1", nullptr);
        md5_ = EVP_MD_fetch(ctx_, "MD5", nullptr);
        sha256_ = EVP_MD_fetch(ctx_, "SHA256", nullptr);
        sha384_ = EVP_MD_fetch(ctx_, "SHA384", nullptr);
        sha512_ = EVP_MD_fetch(ctx_, "SHA512", nullptr);
        if (legacy_ != nullptr) md4_ = EVP_MD_fetch(ctx_, "MD4", nullptr);
    }
    // The digests and providers are released before the context they belong to.
    ~CryptoLibrary() {
        for (EVP_MD *md : {sha1_, md5_, md4_, sha256_, sha384_, sha512_}) EVP_MD_free(md);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        if (default_) OSSL_PROVIDER_unload(default_);
        OSSL_LIB_CTX_free(ctx_);
    }
    // The object owns raw OpenSSL handles, so a copy would free them twice.
    CryptoLibrary(const CryptoLibrary &) = delete;
    CryptoLibrary &operator=(const CryptoLibrary &) = delete;

    // Takes exactly one bit; a combined mask or an unknown bit gives null.
    const EVP_MD *For(uint32_t bit) const {
        switch (bit) {
        case kSha1: return sha1_;
        case kMd5: return md5_;
        case kMd4: return md4_;
        case kSha256: return sha256_;
        case kSha384: return sha384_;
        case kSha512: return sha512_;
        default: return nullptr;
        }
    }

private:
    OSSL_LIB_CTX *ctx_ = nullptr;
    OSSL_PROVIDER *default_ = nullptr;
    OSSL_PROVIDER *legacy_ = nullptr;
    EVP_MD *sha1_ = nullptr, *md5_ = nullptr, *md4_ = nullptr;
    EVP_MD *sha256_ = nullptr, *sha384_ = nullptr, *sha512_ = nullptr;
};

// A function-local static, so the library is built on the first call, once per process, and
// destroyed at exit.
const CryptoLibrary &Crypto() {
    static const CryptoLibrary library;
    return library;
}

struct EvpCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using EvpCtx = std::unique_ptr<EVP_MD_CTX, EvpCtxFree>;

// The digests that go through EVP, with the bit of each and where its value
// lands.
struct EvpSlot {
    // Tells Finish which DigestValues field receives this context's result.
    uint32_t bit;
    EvpCtx ctx;
};

// The order here sets the order in which the constructor creates the EVP slots.
constexpr std::array<uint32_t, 6> kEvpBits = {kSha1, kMd5, kMd4, kSha256, kSha384, kSha512};

// Any other bit gives an empty span, whose size 0 never matches a real digest length, so Finish
// skips it.
std::span<uint8_t> Field(DigestValues &v, uint32_t bit) {
    switch (bit) {
    case kSha1: return v.sha1;
    case kMd5: return v.md5;
    case kMd4: return v.md4;
    case kSha256: return v.sha256;
    case kSha384: return v.sha384;
    case kSha512: return v.sha512;
    default: return {};
    }
}

// The byte sum: every byte as a value 0 to 255, wrapping modulo 2^32.
uint32_t AddBytes(uint32_t sum, std::span<const uint8_t> bytes) {
    // Example: starting from 0, the bytes 0xFF and 0x02 give 257.
    for (const uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace

// Decided once per process: the OpenSSL legacy provider if MD4 could be fetched, nettle otherwise.
Md4Source ActiveMd4Source() {
    static const Md4Source source = Crypto().For(kMd4) != nullptr ? Md4Source::OpenSslLegacy : Md4Source::Nettle;
    return source;
}

struct DigestSet::Impl {
    // Holds only the bits this set will actually produce; this can be fewer than were asked for.
    uint32_t wanted = 0;
    std::vector<EvpSlot> evp;
    bool nettleMd4 = false;
    md4_ctx md4{};
    uLong crc = 0;
    uint32_t checksum = 0;
};

DigestSet::DigestSet(uint32_t wanted) : DigestSet(wanted, ActiveMd4Source()) {}

// Checksum and CRC-32 are taken as asked. Each EVP bit is added to wanted only once its context
// has initialised. Example: asking for SHA-1 and MD4 without the legacy provider gives SHA-1
// through EVP and MD4 through nettle.
DigestSet::DigestSet(uint32_t wanted, Md4Source md4) : impl_(std::make_unique<Impl>()) {
    Impl &s = *impl_;
    s.wanted = wanted & (kChecksum | kCrc32);
    for (const uint32_t bit : kEvpBits) {
        if (!(wanted & bit)) continue;
        if (bit == kMd4 && md4 == Md4Source::Nettle) {
            s.nettleMd4 = true;
            md4_init(&s.md4);
            s.wanted |= bit;
            continue;
        }
        const EVP_MD *md = Crypto().For(bit);
        // MD4 was to come from OpenSSL but was not fetched, so nettle takes over instead of the
        // bit being lost.
        if (md == nullptr && bit == kMd4) {
            s.nettleMd4 = true;
            md4_init(&s.md4);
            s.wanted |= bit;
            continue;
        }
        EvpCtx ctx(EVP_MD_CTX_new());
        // Any other failure drops the bit silently; wanted() and Finish's done mask then leave it
        // out.
        if (md == nullptr || !ctx || EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1) continue;
        s.evp.push_back({bit, std::move(ctx)});
        s.wanted |= bit;
    }
    // crc32 with a null buffer returns zlib's starting value.
    s.crc = crc32(0L, Z_NULL, 0);
}

DigestSet::~DigestSet() = default;

uint32_t DigestSet::wanted() const { return impl_->wanted; }
uint32_t DigestSet::checksum() const { return impl_->checksum; }

void DigestSet::Update(std::span<const uint8_t> bytes) {
    Impl &s = *impl_;
    // Can be called any number of times; the values equal those of one call over all chunks joined
    // in order.
    if (bytes.empty()) return;
    for (auto &slot : s.evp) EVP_DigestUpdate(slot.ctx.get(), bytes.data(), bytes.size());
    if (s.nettleMd4) md4_update(&s.md4, bytes.size(), bytes.data());
    if (s.wanted & kCrc32) {
        auto rest = bytes;
        while (!rest.empty()) {
            // zlib takes a uInt length, so a larger span is fed in pieces no longer than its
            // maximum; the running CRC makes the result the same.
            const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<uInt>::max());
            s.crc = crc32(s.crc, rest.data(), static_cast<uInt>(n));
            rest = rest.subspan(n);
        }
    }
    if (s.wanted & kChecksum) s.checksum = AddBytes(s.checksum, bytes);
}

DigestValues DigestSet::Finish() {
    Impl &s = *impl_;
    DigestValues v;
    for (auto &slot : s.evp) {
        const std::span<uint8_t> out = Field(v, slot.bit);
        unsigned int length = 0;
        std::array<uint8_t, EVP_MAX_MD_SIZE> md{};
        // A digest is reported in done only when finalising succeeds and its length fits the
        // record field exactly.
        if (EVP_DigestFinal_ex(slot.ctx.get(), md.data(), &length) == 1 && length == out.size()) {
            std::copy_n(md.begin(), length, out.begin());
            v.done |= slot.bit;
        }
    }
    if (s.nettleMd4) {
        md4_digest(&s.md4, MD4_DIGEST_SIZE, v.md4.data());
        v.done |= kMd4;
    }
    if (s.wanted & kCrc32) {
        const auto crc = static_cast<uint32_t>(s.crc);
        // Stored most significant byte first: a CRC of 0x12345678 becomes {0x12, 0x34, 0x56,
        // 0x78}.
        v.crc32 = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                   static_cast<uint8_t>(crc)};
        v.done |= kCrc32;
    }
    if (s.wanted & kChecksum) {
        v.checksum = s.checksum;
        v.done |= kChecksum;
    }
    return v;
}

// One-shot form for a buffer held whole in memory.
DigestValues Digest(std::span<const uint8_t> bytes, uint32_t wanted) {
    DigestSet set(wanted);
    set.Update(bytes);
    return set.Finish();
}

}  // namespace zv::hashing

namespace zv::engine {
namespace {

constexpr std::size_t kDigestBlock = 16384;
// 256 blocks of 16 KiB, so the processor is yielded after every 4 MiB read.
constexpr uint32_t kBlocksPerYield = 256;

template <std::size_t N>
void Store(uint8_t (&field)[N], const std::array<uint8_t, N> &value) {
    std::copy(value.begin(), value.end(), field);
}

void StoreValues(FileIdRecord &rec, const hashing::DigestValues &v, uint32_t &doneMarks) {
    using namespace zv::hashing;
    // Only fields whose bit is in done are written; the others keep what they held before.
    if (v.done & kChecksum) rec.dwChecksum = v.checksum;
    if (v.done & kSha1) Store(rec.abSHA1, v.sha1);
    if (v.done & kMd5) Store(rec.abMD5, v.md5);
    if (v.done & kMd4) Store(rec.abMD4, v.md4);
    if (v.done & kCrc32) Store(rec.abCRC32, v.crc32);
    if (v.done & kSha256) Store(rec.abSHA256, v.sha256);
    if (v.done & kSha384) Store(rec.abSHA384, v.sha384);
    if (v.done & kSha512) Store(rec.abSHA512, v.sha512);
    doneMarks |= v.done;
}

}  // namespace

// One pass over the file for every value asked for in dwHashCodes that this
// identification has not stored yet. A stop leaves the digest fields as they
// were (the checksum holds the sum so far); the reader ends at offset 0.
void ComputeFileDigests(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    io::ZVFILE &reader = work.reader;
    // Bits outside kAllDigests are dropped, and so are values already stored during this
    // identification.
    const uint32_t wanted = rec.dwHashCodes & hashing::kAllDigests & ~work.digestsDone;
    if (wanted == 0) return;
    if (reader.mode == io::ReaderMode::Closed) {
        // An empty regular file is identified without being opened; its
        // values are those of empty input. Without a reader nothing else is
        // known.
        if (rec.nFormat == ZV_FORMAT_EMPTY && work.fileSize == 0 && !work.specialFile)
            StoreValues(rec, hashing::DigestSet(wanted).Finish(), work.digestsDone);
        return;
    }

    Guarded("ComputeFileDigests()", reader.path, "", 0, [&] {
        hashing::DigestSet set(wanted);
        // Cleared before reading, so the field holds the partial sum after a stop and the full sum
        // after a complete pass.
        if (wanted & hashing::kChecksum) rec.dwChecksum = 0;
        io::zvSeek(reader, 0, 0, rec, kDigestBlock);
        std::vector<uint8_t> block(kDigestBlock);
        uint32_t blocks = 0;
        // Stops at end of file, when a read returns 0, or when a stop is requested; the flag is
        // checked before each block.
        while (!StopRequested()) {
            const std::size_t n = io::zvRead(block.data(), 1, block.size(), &reader);
            if (n == 0) break;
            set.Update(std::span<const uint8_t>(block.data(), n));
            if (++blocks % kBlocksPerYield == 0) YieldProcessor();
        }
        // After a stop the other digests are discarded and digestsDone is left unchanged, so a
        // later call computes them again.
        if (StopRequested()) {
            if (wanted & hashing::kChecksum) rec.dwChecksum = set.checksum();
        } else {
            StoreValues(rec, set.Finish(), work.digestsDone);
        }
        // Returns the reader to offset 0 whether the pass ended or was stopped.
        io::zvSeek(reader, 0, 0, rec, 0);
        return 0;
    });
}

}  // namespace zv::engine
