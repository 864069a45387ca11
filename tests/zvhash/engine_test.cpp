// What the converter writes, the engine finds: sets converted by the program
// and placed in the engine's install folder make it report the listed files
// as known good (1368) or known bad (1369) at accuracy 3, with the database
// title, the product and the application type or comment.
#include <openssl/evp.h>
#include <zlib.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/engine_library.h"
#include "tests/support/temp_dir.h"
#include "tests/zvhash/zvhash_run.h"

namespace {

using zv::test::TempDir;

std::string Digest(const char *name, const std::string &data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_get_digestbyname(name), nullptr);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) hex += {kDigits[out[i] >> 4], kDigits[out[i] & 15]};
    return hex;
}

std::string Crc32(const std::string &data) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    return text;
}

// Bytes that no content stage identifies.
std::string Noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s) c = static_cast<char>(gen());
    return s;
}

// The text of the first field of a kind; "" when there is none (the engine
// stores no empty text).
std::string Field(const FileIdRecord &rec, int kind) {
    for (const auto &f : rec.TextFields)
        if (f.nKind == kind) return f.szText;
    return {};
}
constexpr int kSource = 10, kSoftware = 4, kDescription = 13;

TEST(ZvhashEngine, ConvertedSetsInTheInstallFolderIdentifyKnownFiles) {
    TempDir sets, install, evidence;
    const std::string good = Noise(7000, 1), bad = Noise(3000, 2), other = Noise(5000, 3);
    const std::string goodPath = evidence.Write("report.dat", good);
    const std::string badPath = evidence.Write("x.bin", bad);
    const std::string otherPath = evidence.Write("other.bin", other);

    // An NSRL text set with CR LF line ends and its product list.
    sets.Write("NSRLFile.txt",
               "\"SHA-1\",\"MD5\",\"CRC32\",\"FileName\",\"FileSize\",\"ProductCode\",\"OpSystemCode\",\"SpecialCode\"\r\n"
               "\"" + Digest("SHA1", good) + "\",\"" + Digest("MD5", good) + "\",\"" + Crc32(good) +
                   "\",\"REPORT.DAT\",7000,12,\"WIN\",\"\"\r\n");
    sets.Write("NSRLProd.txt",
               "\"ProductCode\",\"ProductName\",\"ProductVersion\",\"OpSystemCode\",\"MfgCode\",\"Language\","
               "\"ApplicationType\"\r\n12,\"Office\",\"2000\",\"WIN\",\"Microsoft\",\"English\",\"Office Suite\"\r\n");
    // A notable HashKeeper set.
    sets.Write("spy.hsh",
               "\"file_id\",\"hashset_id\",\"file_name\",\"directory\",\"hash\",\"file_size\",\"date_modified\","
               "\"time_modified\",\"time_zone\",\"comments\",\"date_accessed\",\"time_accessed\"\r\n"
               "1,7,\"x.bin\",\"\\\"," + Digest("MD5", bad) + ",3000,,,,\"keylogger\",,\r\n");
    sets.Write("spy.hke",
               "\"hashset_id\",\"name\",\"vendor\",\"package\",\"version\",\"authenicated_flag\",\"notable_flag\","
               "\"initials\",\"num_of_files\",\"description\",\"date_loaded\"\r\n"
               "7,\"Spy Kit\",\"V\",\"P\",\"1\",0,1,\"JD\",1,\"d\",\"\"\r\n");
    const std::string to = "/O=" + install.path().string() + "/";
    ASSERT_EQ(zv::test::RunZvhash({"NSRLFile.txt", to, "/TNSRL Test Set"}, sets.path().string()).code, 0);
    ASSERT_EQ(zv::test::RunZvhash({"spy.hsh", to}, sets.path().string()).code, 0);

    auto &engine = zv::test::Engine();
    ASSERT_NE(engine.StartZVEngine(install.path().c_str()), 0);
    struct Expected {
        std::string path;
        int32_t format;
        int accuracy;
        std::string source, software, description;
    };
    const Expected cases[] = {
        {goodPath, 1368, 3, "NSRL Test Set", "MS Office 2000", "Office Suite"},
        {badPath, 1369, 3, "Spy Kit", "", "keylogger"},
    };
    for (const auto &c : cases) {
        auto rec = zv::test::NewRecord(c.path, ZV_STAGE_ST0);
        ASSERT_EQ(engine.IdentifyFileUNIEX(&rec, nullptr, nullptr), ZV_OK);
        EXPECT_EQ(rec.nFormat, c.format) << c.path;
        EXPECT_EQ(rec.nAccuracy, c.accuracy) << c.path;
        EXPECT_EQ(Field(rec, kSource), c.source);
        EXPECT_EQ(Field(rec, kSoftware), c.software);
        EXPECT_EQ(Field(rec, kDescription), c.description);
    }
    auto rec = zv::test::NewRecord(otherPath, ZV_STAGE_ST0);
    ASSERT_EQ(engine.IdentifyFileUNIEX(&rec, nullptr, nullptr), ZV_OK);
    EXPECT_NE(rec.nFormat, 1368);
    EXPECT_NE(rec.nFormat, 1369);
}

}  // namespace
