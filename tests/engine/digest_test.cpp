// The digest suite against the standards' test vectors and, through the
// engine, against the system's *sum programs over the whole corpus.
#include <nettle/md4.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hashing/digests.h"
#include "engine/pipeline/identify.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zv::hashing;

// Debian's own OpenSSL configuration, which leaves the legacy provider
// unloaded: MD4 must work with nothing more than that.
const bool kDebianDefaultConfiguration = [] {
    ::setenv("OPENSSL_CONF", "/usr/lib/ssl/openssl.cnf", 1);
    // setenv overwrites any existing value (third argument 1) during static initialization of this
    // file, before any test runs, so every digest computed here sees this configuration.
    return true;
}();

// Writes each byte as two lowercase hex digits in array order, so the bytes {0x35, 0x24, 0x41,
// 0xc2} give "352441c2"; N comes from the array type, so no length is passed.
template <std::size_t N>
std::string Hex(const uint8_t (&bytes)[N]) {
    std::string out;
    // Room for the two digits plus the terminating NUL that snprintf always writes.
    char two[3];
    for (const uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}
// Copies into a plain array so that digests held as std::array go through the same formatting as C
// arrays.
template <std::size_t N>
std::string Hex(const std::array<uint8_t, N> &bytes) {
    uint8_t raw[N];
    std::copy(bytes.begin(), bytes.end(), raw);
    return Hex(raw);
}

// A view of the string's own bytes with no copy; it stays valid only while the viewed string
// lives, which holds here because each view is used within the statement that creates it.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

// Binary mode, so no line-end translation changes the bytes that are hashed; a file that cannot be
// opened yields an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- standard vectors ----------------------------------------------------

struct Md4Vector {
    // The input is a NUL-terminated string, so no vector can contain a zero byte; md4 is the
    // expected digest in the lowercase hex that Hex produces.
    const char *input;
    const char *md4;
};
// RFC 1320, appendix A.5.
constexpr Md4Vector kMd4Vectors[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

// Nettle is always checked; the OpenSSL legacy path is added only when the engine reports it as
// active, and the source in use is recorded as a test property so reports show which one ran.
TEST(Digests, Md4VectorsFromEverySource) {
    std::vector<Md4Source> sources = {Md4Source::Nettle};
    if (ActiveMd4Source() == Md4Source::OpenSslLegacy) sources.push_back(Md4Source::OpenSslLegacy);
    RecordProperty("md4_source", ActiveMd4Source() == Md4Source::OpenSslLegacy ? "openssl-legacy" : "nettle");
    for (const Md4Source source : sources) {
        for (const auto &v : kMd4Vectors) {
            // A fresh set for each vector selects only MD4 and forces this source, so no state
            // carries over from one vector to the next.
            DigestSet set(kMd4, source);
            set.Update(Bytes(v.input));
            const DigestValues values = set.Finish();
            // ASSERT rather than EXPECT: without the done bit the md4 field holds nothing worth
            // comparing.
            ASSERT_TRUE(values.done & kMd4);
            EXPECT_EQ(Hex(values.md4), v.md4) << "input \"" << v.input << "\"";
        }
    }
}

TEST(Digests, Crc32AndChecksumVectors) {
    struct Case {
        const char *input;
        const char *crc32;  // most significant byte first
        // The plain byte sum: "abc" is 97 + 98 + 99 = 294, and four 0xFF bytes are 4 * 255 = 1020.
        uint32_t checksum;
    };
    const Case cases[] = {
        {"", "00000000", 0},
        {"abc", "352441c2", 294},
        {"123456789", "cbf43926", 477},
        {"The quick brown fox jumps over the lazy dog", "414fa339", 4057},
        {"\xff\xff\xff\xff", "ffffffff", 1020},
    };
    for (const auto &c : cases) {
        // Both digests are selected at once by OR-ing their bits; the empty input must give CRC 0
        // and sum 0.
        const DigestValues v = Digest(Bytes(c.input), kCrc32 | kChecksum);
        EXPECT_EQ(Hex(v.crc32), c.crc32) << c.input;
        EXPECT_EQ(v.checksum, c.checksum) << c.input;
    }
    // The sum wraps modulo 2^32.
    DigestSet set(kChecksum);
    // 16,843,010 * 255 = 4,294,967,550, which is 254 above 2^32 = 4,294,967,296, so a correctly
    // wrapping 32-bit sum is 254.
    const std::vector<uint8_t> big(16'843'010, 0xFF);  // 0xFF * n just above 2^32
    set.Update(big);
    // The expected value is computed in 64 bits and then truncated, so it does not rely on any
    // overflow behaviour of the code under test.
    EXPECT_EQ(set.Finish().checksum, static_cast<uint32_t>(uint64_t{0xFF} * big.size()));
}

// Pieces of 16,385 bytes over 70,001 bytes give four full pieces and a last piece of 4,461; 16,385
// is no multiple of any hash block size, so every piece boundary falls inside a block.
TEST(Digests, SplitFeedingGivesTheSameValues) {
    std::string data(70'001, '\0');
    // A fixed seed makes the data the same on every run, so a failure can be reproduced.
    std::mt19937 gen(7);
    for (auto &c : data) c = static_cast<char>(gen());
    const DigestValues whole = Digest(Bytes(data), kAllDigests);
    DigestSet set(kAllDigests);
    // substr cuts the last piece down to whatever remains.
    for (std::size_t at = 0; at < data.size(); at += 16'385) set.Update(Bytes(std::string_view(data).substr(at, 16'385)));
    const DigestValues parts = set.Finish();
    // done must equal kAllDigests exactly, so no digest may be silently skipped on either path.
    EXPECT_EQ(whole.done, kAllDigests);
    EXPECT_EQ(parts.done, kAllDigests);
    EXPECT_EQ(Hex(whole.sha512), Hex(parts.sha512));
    EXPECT_EQ(Hex(whole.md4), Hex(parts.md4));
    EXPECT_EQ(Hex(whole.crc32), Hex(parts.crc32));
    EXPECT_EQ(whole.checksum, parts.checksum);
}

// ---- through the engine, against the *sum programs ------------------------

// A CRC-32 written out bit by bit (reflected 0xEDB88320, preset and final
// inversion): an oracle independent of the table-driven code under test.
uint32_t BitwiseCrc32(std::string_view data) {
    uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1) is all ones when the low bit is 1 and zero otherwise, so the polynomial
        // is XORed in only when a 1 bit is shifted out, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // The final inversion; the caller splits this integer most significant byte first to match the
    // record's byte order.
    return ~crc;
}

// Runs one *sum program over a list of files (NUL-separated output, names
// unescaped) and gives path -> hex digest.
std::map<std::string, std::string> RunSumProgram(const std::string &program, const std::string &listFile) {
    // xargs -0 reads the NUL-separated list and may start the program several times for a long
    // list; -z makes each output record end in NUL, so names containing newlines stay whole.
    const std::string command = "xargs -0 -a '" + listFile + "' " + program + " -z";
    std::map<std::string, std::string> out;
    FILE *pipe = ::popen(command.c_str(), "r");
    // If the pipe cannot be started, the map is empty and the caller's size check reports the
    // failure.
    if (!pipe) return out;
    std::string record;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c != '\0') {
            record.push_back(static_cast<char>(c));
            continue;
        }
        // Each record is "<hex>  <path>"; hex digits never contain a space, so the first double
        // space is the separator even when a path contains one. Records without a separator are
        // dropped.
        const auto gap = record.find("  ");
        if (gap != std::string::npos) out[record.substr(gap + 2)] = record.substr(0, gap);
        record.clear();
    }
    ::pclose(pipe);
    return out;
}

// is_regular_file follows symbolic links, so only the separate is_symlink check keeps linked files
// out of the list.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(VARNIX_CORPUS_DIR))
        if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path().string());
    return files;
}

TEST(Digests, EngineEqualsSumProgramsOverTheCorpus) {
    zv::test::TempDir dir;
    std::vector<std::string> files = CorpusFiles();
    // More than 100 files is taken as proof that the corpus is present; with fewer, the test stops
    // and names the directory.
    ASSERT_GT(files.size(), 100u) << "corpus missing at " << VARNIX_CORPUS_DIR;
    // Block edges and the smallest files.
    std::string random(16'385, '\0');
    std::mt19937 gen(16385);
    for (auto &c : random) c = static_cast<char>(gen());
    // 16,385 and 16,384 bytes place the end of the file one byte past and exactly on a 16 KiB
    // edge.
    files.push_back(dir.Write("block-plus-one.bin", random));
    files.push_back(dir.Write("one-block.bin", random.substr(0, 16'384)));
    files.push_back(dir.Write("empty", ""));
    files.push_back(dir.Write("abc.txt", "abc"));
    files.push_back(dir.Write("one-byte", "x"));

    const std::string list = dir / "files.list";
    {
        // The stream is scoped so that it is flushed and closed before xargs reads the list.
        std::ofstream out(list, std::ios::binary);
        for (const auto &f : files) out << f << '\0';
    }
    struct Program {
        const char *name;
        // Each pick formats one record field; index i pairs programs[i] with expected[i].
        std::string (*pick)(const FileIdRecord &);
    };
    const Program programs[] = {
        {"sha1sum", [](const FileIdRecord &r) { return Hex(r.abSHA1); }},
        {"md5sum", [](const FileIdRecord &r) { return Hex(r.abMD5); }},
        {"sha256sum", [](const FileIdRecord &r) { return Hex(r.abSHA256); }},
        {"sha384sum", [](const FileIdRecord &r) { return Hex(r.abSHA384); }},
        {"sha512sum", [](const FileIdRecord &r) { return Hex(r.abSHA512); }},
    };
    std::vector<std::map<std::string, std::string>> expected;
    for (const auto &p : programs) {
        expected.push_back(RunSumProgram(p.name, list));
        // Every program must answer for every file; otherwise expected[i][path] below would insert
        // and compare against an empty string.
        ASSERT_EQ(expected.back().size(), files.size()) << p.name << " did not answer for every file";
    }

    auto rec = std::make_unique<FileIdRecord>();
    int mismatches = 0;
    for (const auto &path : files) {
        *rec = FileIdRecord{};
        // The record was reset to zero just before, and copy leaves its last byte untouched, so
        // the path stays NUL-terminated; a path that is too long is cut.
        path.copy(rec->szFile, sizeof rec->szFile - 1);
        rec->dwStages = ZV_STAGE_ST4;
        rec->dwMetadata = ZV_META_COLLECT;
        // Every digest is selected, so each comparison below has a computed value.
        rec->dwHashCodes = kAllDigests;
        ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
        const std::string content = ReadAll(path);
        for (std::size_t i = 0; i < std::size(programs); ++i) {
            const std::string got = programs[i].pick(*rec);
            // Only the first nine mismatches are reported, to keep the output short when a digest
            // is wrong throughout, but every mismatch is counted for the final check.
            if (got != expected[i][path] && ++mismatches < 10)
                ADD_FAILURE() << programs[i].name << " differs for " << path;
        }
        uint32_t sum = 0;
        // A reference byte sum in uint32_t, which wraps just as the record's checksum does.
        for (const unsigned char c : content) sum += c;
        EXPECT_EQ(rec->dwChecksum, sum) << path;
        const uint32_t crc = BitwiseCrc32(content);
        // Most significant byte first, the order in which the record stores the CRC; "abc" gives
        // 352441c2.
        const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        EXPECT_EQ(Hex(rec->abCRC32), Hex(crcBytes)) << path;
        // MD4: the engine's source against Nettle's own.
        md4_ctx md4;
        // Nettle's own MD4 is the reference, whichever source the engine chose under the
        // configuration set at the top.
        md4_init(&md4);
        md4_update(&md4, content.size(), reinterpret_cast<const uint8_t *>(content.data()));
        uint8_t md4Bytes[16];
        md4_digest(&md4, sizeof md4Bytes, md4Bytes);
        EXPECT_EQ(Hex(rec->abMD4), Hex(md4Bytes)) << path;
    }
    EXPECT_EQ(mismatches, 0);
}

// ---- the operation on one identification's working storage ---------------

struct OpenedFile {
    // rec is declared before work, so it is constructed first and the reference that work takes to
    // it is valid.
    explicit OpenedFile(const std::string &path) : rec(std::make_unique<FileIdRecord>()), work(*rec) {
        work.reader.path = path;
        // zvOpenFile returns 0 when the file opened; fileSize is copied from the reader so the
        // work item knows the length before any digest step.
        EXPECT_EQ(zv::io::zvOpenFile(work.reader, *rec), 0);
        work.fileSize = work.reader.fileSize;
    }
    std::unique_ptr<FileIdRecord> rec;
    zv::engine::ScanWork work;
};

TEST(Digests, DoneMarksSelectionStopAndReaderPosition) {
    zv::test::TempDir dir;
    OpenedFile f(dir.Write("abc", "abc"));
    FileIdRecord &rec = *f.rec;

    // CRC-32 alone changes nothing else.
    rec.dwHashCodes = ZV_HASH_CRC32;
    // 77 is a marker: with only CRC-32 selected, the checksum must stay untouched.
    rec.dwChecksum = 77;
    // The reader is moved to 2 first, so the check below shows that the digest step leaves it at
    // 0.
    zv::io::zvSeek(f.work.reader, 2, 0, rec, 0);
    zv::engine::ComputeFileDigests(f.work);
    EXPECT_EQ(Hex(rec.abCRC32), "352441c2");
    // An unselected SHA-1 stays all zero bytes, which is 40 hex zeros for 20 bytes.
    EXPECT_EQ(Hex(rec.abSHA1), std::string(40, '0'));
    EXPECT_EQ(rec.dwChecksum, 77u);
    EXPECT_EQ(zv::io::zvTELL(f.work.reader), 0u);

    // A second call neither recomputes nor overwrites a value already done.
    rec.abCRC32[0] = 0xEE;
    rec.dwHashCodes = ZV_HASH_CRC32 | ZV_HASH_CHECKSUM;
    zv::engine::ComputeFileDigests(f.work);
    EXPECT_EQ(rec.abCRC32[0], 0xEE);
    // Only the newly selected checksum is computed: "abc" sums to 294.
    EXPECT_EQ(rec.dwChecksum, 294u);
    zv::engine::ComputeFileDigests(f.work);
    EXPECT_EQ(rec.dwChecksum, 294u);

    // A stop stores no digest and leaves the reader at 0.
    rec.dwHashCodes = ZV_HASH_SHA256;
    // Moved to 1 before the stop, so the rewind to 0 is tested on this path too.
    zv::io::zvSeek(f.work.reader, 1, 0, rec, 0);
    zv::engine::RequestStop();
    zv::engine::ComputeFileDigests(f.work);
    // The stop flag is cleared at once, so that it cannot affect later calls.
    zv::engine::ClearStop();
    EXPECT_EQ(Hex(rec.abSHA256), std::string(64, '0'));
    EXPECT_EQ(zv::io::zvTELL(f.work.reader), 0u);
    // The digest is not marked done, so a later call without a stop would still compute it.
    EXPECT_FALSE(f.work.digestsDone & ZV_HASH_SHA256);
}

}  // namespace
