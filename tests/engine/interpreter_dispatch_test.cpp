// The interpreter stage: the tried-format list, the short cuts, the guard
// around each routine, the text cursor, and the rule that a verdict never
// depends on whether metadata was requested.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/interpreters/interpretation.h"
#include "engine/pipeline/guard.h"
#include "engine/pipeline/stop_flag.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::engine::Accuracy;
using zv::test::Bytes;
using zv::test::ScanFixture;

namespace {

// kNoInterpreter is a format with no interpreter routine, so proposing it exercises only the
// tried-format list.
constexpr int32_t kGif = 4;
constexpr int32_t kScmLog = 4721;
constexpr int32_t kNoInterpreter = 316;

// A 3x2 GIF with the table flag set, followed by the block terminator and trailer, which the GIF
// routine accepts.
std::string SmallGif() { return Bytes().Text("GIF89a").LE16(3).LE16(2).U8(0x80).Zeros(10).Text("\0;", 2); }

TEST(Dispatch, AFormatIsInterpretedOncePerIdentification) {
    ScanFixture scan(SmallGif());
    EXPECT_TRUE(scan.Propose(kGif));
    // The first proposal enters GIF in the tried list, so the repeat is refused and leaves nFormat
    // at 0.
    EXPECT_FALSE(scan.Propose(kGif));  // the second proposal counts as refused
    EXPECT_EQ(scan.rec().nFormat, 0);
    // Formats without an interpreter are remembered too.
    EXPECT_TRUE(scan.Propose(kNoInterpreter));
    EXPECT_FALSE(scan.Propose(kNoInterpreter));
}

TEST(Dispatch, BeyondAHundredCandidatesNoneIsRemembered) {
    // 28 bytes passes the size check of the kScmLog routine, so each interpretation of it accepts.
    ScanFixture scan(std::string(28, 'x'));  // a Service Control Manager log's size
    // One hundred distinct formats fill the tried list, which stops counting at 100.
    for (int32_t f = 1000; f < 1100; ++f) scan.Propose(f);
    EXPECT_EQ(scan.work().triedCount, 100u);
    // With the list full, a new format is not remembered, so a repeat is interpreted and accepted
    // again instead of refused.
    EXPECT_TRUE(scan.Propose(kScmLog));  // the 101st: interpreted ...
    EXPECT_TRUE(scan.Propose(kScmLog));  // ... every time it comes
}

TEST(Dispatch, WithoutTheInterpreterStageEveryCandidateStandsAsProposed) {
    // Clearing ZV_STAGE_ST4 from the stage mask turns the interpreter stage off.
    ScanFixture scan("GIF89a", ZV_META_COLLECT, 0x7FE & ~ZV_STAGE_ST4);
    EXPECT_TRUE(scan.Propose(kGif, Accuracy::Medium));  // would be refused: width 0
    EXPECT_EQ(scan.rec().nAccuracy, 2);
    ScanFixture full(SmallGif(), ZV_META_COLLECT, 0x7FE & ~ZV_STAGE_ST4);
    EXPECT_TRUE(full.Propose(kGif, Accuracy::Medium));
    EXPECT_EQ(full.rec().nAccuracy, 2);
    EXPECT_EQ(full.Summary(), "");  // nothing collected
}

TEST(Dispatch, AStopRequestAcceptsWithoutInterpreting) {
    ScanFixture scan("GIF89a");
    // The stop request is not held by the fixture, so it is cleared right after the proposal and
    // cannot reach later tests.
    zv::engine::RequestStop();
    EXPECT_TRUE(scan.Propose(kGif));
    zv::engine::ClearStop();
    EXPECT_EQ(scan.rec().nAccuracy, 2);
}

TEST(Dispatch, TheReaderStandsWhereTheProposingStageLeftIt) {
    ScanFixture scan(std::string(100, 'x'));
    zv::interp::Interpretation call(scan.work());
    // ScanFixture leaves the reader at 32, and the Interpretation records that as its entry
    // position when it is built.
    EXPECT_EQ(call.entryPosition, 32u);
}

TEST(Dispatch, AFaultInARoutineIsReportedAndRefusesTheCandidate) {
    ScanFixture scan(SmallGif());
    // Number slot 7 and text slot 0 are filled before the proposal so the test can show that they
    // survive the refusal.
    scan.rec().NumberFields[7] = {26, 4};
    std::strcpy(scan.rec().TextFields[0].szText, "kept");
    ::setenv("VARNIX_TEST_FAULT", "ScanIdentified()", 1);
    zv::engine::RefreshFaultInjection();
    const bool accepted = scan.Propose(kGif);
    ::unsetenv("VARNIX_TEST_FAULT");
    zv::engine::RefreshFaultInjection();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(scan.rec().nFormat, 0);
    // Slot 0 holds no field from the faulted call, while the fields set beforehand keep their
    // values.
    EXPECT_EQ(scan.rec().NumberFields[0].nKind, 0);
    EXPECT_EQ(scan.rec().NumberFields[7].nValue, 4);
    EXPECT_STREQ(scan.rec().TextFields[0].szText, "kept");

    // The fault was reported under the stage's name.
    std::ifstream log(std::string(VARNIX_TEST_STATE_DIR) + "/events.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("ScanIdentified()"), std::string::npos);
}

TEST(Dispatch, TheTextCursorOverwritesTheLastSlotWhenAllAreFull) {
    ScanFixture scan(SmallGif());
    // All ZV_TEXT_SLOTS text slots are filled before the GIF routine writes its version text.
    for (int i = 0; i < ZV_TEXT_SLOTS; ++i) std::snprintf(scan.rec().TextFields[i].szText, 8, "slot%d", i);
    ASSERT_TRUE(scan.Propose(kGif));
    // With no empty slot, the version "89a" overwrites the last slot, 23, and slot 22 keeps its
    // own text.
    EXPECT_STREQ(scan.rec().TextFields[22].szText, "slot22");
    EXPECT_STREQ(scan.rec().TextFields[23].szText, "89a");

    ScanFixture gaps(SmallGif());
    std::strcpy(gaps.rec().TextFields[0].szText, "first");
    zv::interp::Interpretation call(gaps.work());
    // The cursor starts at the first empty slot, 1, since slot 0 holds "first", and each write
    // advances it by one.
    EXPECT_EQ(call.TextCursor(), 1);
    call.TextAtCursor(zv::interp::TextFieldKind::Title, "a");
    call.TextAtCursor(zv::interp::TextFieldKind::Title, "b");
    EXPECT_STREQ(gaps.rec().TextFields[1].szText, "a");
    EXPECT_STREQ(gaps.rec().TextFields[2].szText, "b");
}

// Every routine of the table answers the same, and leaves the same format and
// accuracy, whether or not metadata was requested. Inputs: fixtures that each
// routine accepts, refines or refuses.
TEST(Dispatch, VerdictsDoNotDependOnMetadata) {
    struct Input {
        int32_t format;
        int32_t variant;
        std::string bytes;
    };
    // A 2x2 24-bit Windows bitmap: 14 + 40 header bytes plus padding up to the stored size 70.
    const Bytes bmp = Bytes().Text("BM").LE32(70).LE32(0).LE32(54).LE32(40).LE32(2).LE32(2).LE16(1).LE16(24).PadTo(70);
    const Bytes os2 = Bytes().Text("BM").LE32(32).LE32(0).LE32(26).LE32(12).LE16(2).LE16(1).LE16(1).LE16(24).PadTo(32);
    const Input inputs[] = {
        {4, 0, SmallGif()},
        {4, 0, "GIF89a"},
        {5, 0, bmp},
        {5, 0, os2},
        {5, 0, Bytes().Zeros(2).LE16(1).LE16(1).Zeros(3).U8(1).Zeros(4)},
        {262, 0, "SIT!000 (c)"},
        {262, 0, "SIT!0000000"},
        {1198, 0, "abcd[xyz"},
        {1198, 0, "abcdexyz"},
        {2773, 0, std::string(1024, 'i')},
        {2773, 0, std::string(1000, 'i')},
        {4438, 1, std::string(544, 'r')},
        {4438, 1, std::string(545, 'r')},
        {4438, 0, std::string(545, 'r')},
        {4505, 0, "swish data @"},
        {4505, 0, "swish data"},
        {4591, 0, "file:///c:/x"},
        {4591, 0, "no url"},
        {4721, 0, std::string(28, 's')},
        {4721, 0, std::string(29, 's')},
    };
    for (const Input &in : inputs) {
        // Each input runs through two fixtures that differ only in the metadata flag.
        ScanFixture with(in.bytes, ZV_META_COLLECT);
        ScanFixture without(in.bytes, 0);
        const bool a = with.Propose(in.format, Accuracy::Medium, in.variant);
        const bool b = without.Propose(in.format, Accuracy::Medium, in.variant);
        EXPECT_EQ(a, b) << "format " << in.format;
        EXPECT_EQ(with.rec().nFormat, without.rec().nFormat) << "format " << in.format;
        EXPECT_EQ(with.rec().nAccuracy, without.rec().nAccuracy) << "format " << in.format;
        // The run without metadata must leave every number and text slot blank.
        for (const auto &f : without.rec().NumberFields) EXPECT_EQ(f.nKind, 0);
        for (const auto &f : without.rec().TextFields) EXPECT_EQ(f.szText[0], '\0');
    }
}

TEST(SmallChecks, VerdictsAndAccuracy) {
    struct Case {
        int32_t format;
        int32_t variant;
        std::string bytes;
        bool accepted;
        int32_t accuracy;  // proposed at 2 (the SWiSH check sets 2 itself)
    };
    const Case cases[] = {
        {262, 0, "SIT!000 (c)", true, 2},      // a space at 7
        {262, 0, "StuffIt (c)1997", true, 2},   // "(" at 8
        {262, 0, "SIT!0000000", false, 0},
        {1198, 0, "abcdexyz", true, 2},
        {1198, 0, "abcd[xyz", false, 0},
        {2773, 0, std::string(1024, 'i'), true, 2},
        {2773, 0, std::string(1000, 'i'), false, 0},
        {4438, 1, std::string(544, 'r'), true, 2},
        {4438, 1, std::string(545, 'r'), false, 0},
        {4438, 2, std::string(545, 'r'), true, 2},  // the size matters only for variant 1
        {4505, 0, "swish data @", true, 2},
        {4505, 0, "swish data @ ", false, 0},
        {4591, 0, "\x01\x02" "FILE:///C:/app/data.bin", true, 3},
        {4591, 0, std::string(60, ' ') + "//VMware-Host/Shared%20Folders/x", true, 3},
        {4591, 0, std::string(90, ' ') + "file:///", false, 0},  // beyond the first 96 bytes
        {4591, 0, "cache without a host URL", false, 0},
        {4721, 0, std::string(28, 's'), true, 2},
        {4721, 0, std::string(27, 's'), false, 0},
        // Type 1 fonts by their clear-text opening: binary after eexec only.
        {340, 1, "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\r\n" + std::string("\x8a\x17\xf0\x03 rest", 9), true, 2},
        {340, 1, "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\n" + std::string(64, 'A'), false, 0},  // PFA hex
        {340, 1, "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\ndup /Private 10 dict dup begin", false, 0},
        {340, 1, "%!PS-AdobeFont-1.0: X\n no encrypted part", false, 0},
        {340, 0, "\x80\x01 PFB segment", true, 2},
    };
    // The message shows the format and the input length, since many inputs are long runs of one
    // character.
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(c.format, Accuracy::Medium, c.variant), c.accepted) << c.format << " " << c.bytes.size();
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.format;
    }
}

}  // namespace
