// The library binds by name the way outside callers do: every export,
// including the twins whose names contain '@', must resolve through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/api/zvengine.h"

namespace {

// Every test opens this library fresh in SetUp, so a test never sees symbols bound by another
// test.
constexpr const char *kLibrary = VARNIX_BIN_DIR "/libzvengine.so";

// Each of these six names must resolve, and dladdr must report the same name back for the address
// found, so an alias under another name does not count.
constexpr std::array<const char *, 6> kTwins = {
    "_IdentifyFileUNIVB@8",   "_IdentifyFileEXVB@4", "_IdentifyFileEZVB@36",
    "_GetDescriptionEXVB@12", "_GetStringVB@16",     "_StopFileVB@0",
};

// These twelve exports are only checked for presence, not for the name dladdr reports.
constexpr std::array<const char *, 12> kOrdinary = {
    "IdentifyFileUNIEX", "IdentifyFileUNI",  "IdentifyFileEX", "IdentifyFileEZ",
    "IdentifyFile",      "GetDescriptionEXP", "GetDescriptionEX", "GetDescription",
    "GetString",         "GetBackground",    "StopFile",       "StartZVEngine",
};

class Twins : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every undefined symbol at load, so a library that cannot link fails
        // here rather than at its first call; RTLD_LOCAL keeps its symbols out of the global
        // scope, so they are reached only through this handle.
        handle_ = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown still runs after a failed ASSERT in SetUp, so the handle may be null here.
        if (handle_ != nullptr) dlclose(handle_);
    }
    template <typename Fn>
    Fn Bind(const char *name) {
        // Clears any earlier error, so the dlerror below reports this lookup and not a stale one.
        dlerror();
        void *p = dlsym(handle_, name);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; on failure a null pointer is returned and each caller asserts on it before
        // calling.
        EXPECT_NE(p, nullptr) << name << ": " << (p ? "" : dlerror());
        return reinterpret_cast<Fn>(p);
    }
    void *handle_ = nullptr;
};

TEST_F(Twins, EveryExportBindsByName) {
    for (const char *name : kTwins) {
        void *p = dlsym(handle_, name);
        EXPECT_NE(p, nullptr) << name;
        // The symbol must belong to the engine itself, under that exact name.
        Dl_info info{};
        // dladdr returns zero when the address lies in no loaded object, and info is then
        // unusable, so the loop stops.
        ASSERT_NE(dladdr(p, &info), 0) << name;
        // Fails if dladdr names another symbol at the same address instead of the twin.
        EXPECT_STREQ(info.dli_sname, name);
    }
    for (const char *name : kOrdinary) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // The link-time placeholders are gone.
    EXPECT_EQ(dlsym(handle_, "_StopFileVB$0"), nullptr);
}

TEST_F(Twins, StopFileTwinReturnsZero) {
    auto stop = Bind<PFN_StopFile>("_StopFileVB@0");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop(), 0);
}

TEST_F(Twins, IdentifyFileEZTwinRejectsEveryNullArgument) {
    auto twin = Bind<PFN_IdentifyFileEZVB>("_IdentifyFileEZVB@36");
    auto plain = Bind<PFN_IdentifyFileEZ>("IdentifyFileEZ");
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(plain, nullptr);
    // The twin takes eight pointer arguments, indices 0 to 7; each pass nulls exactly one and
    // keeps the rest valid.
    for (int missing = 0; missing < 8; ++missing) {
        int32_t format = -1, accuracy = -1, last_error = -1;
        char description[40] = {}, summary[256] = {}, valid_ext[128] = {};
        // Returns nullptr in the missing slot and the pointer otherwise, so each call differs from
        // a full call in one argument only.
        auto pick = [&](int i, auto *p) { return i == missing ? nullptr : p; };
        EXPECT_EQ(twin(0, pick(0, ""), pick(1, ""), pick(2, &format), pick(3, description),
                       pick(4, summary), pick(5, &accuracy), pick(6, valid_ext), pick(7, &last_error)),
                  ZV_BAD_ARGUMENT)
            << "argument " << missing;
        // Only format is checked: it still holds -1, so the refusal came before anything was
        // written through it.
        EXPECT_EQ(format, -1);  // nothing was written
    }
    // With all eight present the twin answers as the ordinary function does
    // (an empty path is refused before any file access).
    int32_t f1 = 0, a1 = 0, e1 = 0, f2 = 0, a2 = 0, e2 = 0;
    char d1[40], s1[256], v1[128], d2[40], s2[256], v2[128];
    // The twin's extra leading integer, 12345 here, must not change the result the plain function
    // gives for the same empty path.
    EXPECT_EQ(twin(12345, "", "", &f1, d1, s1, &a1, v1, &e1), plain("", "", &f2, d2, s2, &a2, v2, &e2));
}

TEST_F(Twins, ForwardingTwinsAnswerAsTheirOrdinaryExports) {
    auto get_string_vb = Bind<PFN_GetString>("_GetStringVB@16");
    auto get_string = Bind<PFN_GetString>("GetString");
    auto describe_vb = Bind<PFN_GetDescriptionEX>("_GetDescriptionEXVB@12");
    auto describe = Bind<PFN_GetDescriptionEX>("GetDescriptionEX");
    auto identify_vb = Bind<PFN_IdentifyFileEX>("_IdentifyFileEXVB@4");
    auto identify_uni_vb = Bind<PFN_IdentifyFileUNI>("_IdentifyFileUNIVB@8");
    ASSERT_TRUE(get_string_vb && get_string && describe_vb && describe && identify_vb && identify_uni_vb);

    // Table numbers -1 and 1000 sit beside 0 and 1, so the two exports must agree on refusals as
    // well.
    for (int32_t table : {-1, 0, 1, 1000}) {
        char a[64], b[64];
        // Both buffers start filled with 'x', so memcmp catches any byte one export writes and the
        // other does not, including bytes past a terminator.
        std::memset(a, 'x', sizeof a);
        std::memset(b, 'x', sizeof b);
        EXPECT_EQ(get_string_vb(table, 0, a, sizeof a), get_string(table, 0, b, sizeof b)) << table;
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << table;
    }
    // Both numbers lie outside 0 to ZV_FORMAT_COUNT, so only the refusal path is compared.
    for (int32_t format : {-1, ZV_FORMAT_COUNT + 1}) {
        FormatDescriptionEX a, b;
        // The 0x5a fill covers padding bytes too, so a partial write by either export shows up in
        // memcmp.
        std::memset(&a, 0x5a, sizeof a);
        std::memset(&b, 0x5a, sizeof b);
        EXPECT_EQ(describe_vb(&a, format, 0), describe(&b, format, 0)) << format;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << format;
    }
}

}  // namespace
