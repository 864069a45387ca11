/*
 * Exercises the registry module: hive file paths taken from the environment, dword, string and
 * binary values written to a text hive and read back, case-insensitive key and value names,
 * subtree deletion, refused writes, a read-only machine hive, the parser's accept and refuse
 * rules, merging of repeated sections, and crash and concurrency safety. The RegistryTest fixture
 * points both hive variables into a fresh TempDir before each test and puts the four saved
 * variables back afterwards. Tests outside the fixture call HiveContents::Parse and Serialize
 * directly on text, so they touch no files. Concurrency tests fork writers and then check the hive
 * each of them left behind.
 */
#include "platform/registry.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zv::plat;
using zv::plat::testing::ReadFile;
using zv::plat::testing::TempDir;
using zv::plat::testing::WriteFile;

namespace {

// A hive holding `trees` keys `depth` levels deep, each below a parent of its own.
std::string Nested(std::size_t depth, int trees = 1) {
    // Builds parser input: each tree t gives one section whose key is t<t> followed by k1 to
    // k<depth-1>, so the key has exactly `depth` parts. For example, depth 3 and trees 1 gives the
    // key t0\k1\k2 holding the dword v.
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (int t = 0; t < trees; ++t) {
        text += "[HKEY_CURRENT_USER\\t" + std::to_string(t);
        for (std::size_t i = 1; i < depth; ++i) text += "\\k" + std::to_string(i);
        text += "]\n\"v\"=dword:00000001\n";
    }
    return text;
}

// Four parts deep, so a value written here also creates three parent keys, which the file check
// below expects to find as sections of their own.
constexpr std::string_view kEngine = "Software\\KOVA\\Varnix\\Engine";

// Points both hives into a temporary folder and restores the environment.
class RegistryTest : public ::testing::Test {
protected:
    // Saves each variable as an optional, so TearDown can unset one that was absent instead of
    // setting it to an empty string. HOME and XDG_CONFIG_HOME are saved because the path test
    // changes them.
    void SetUp() override {
        for (const char *name : {"VARNIX_REGISTRY", "VARNIX_SYSTEM_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
            const char *v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        // Writes must create the missing folder. The refusal tests rely on the file still being
        // absent after a refused write.
        user_ = dir_ / "user/registry.reg";  // its folder does not exist yet
        machine_ = dir_ / "machine.reg";
        ::setenv("VARNIX_REGISTRY", user_.c_str(), 1);
        ::setenv("VARNIX_SYSTEM_REGISTRY", machine_.c_str(), 1);
    }
    // Restores every saved variable, including those a test unset or changed, so later tests see
    // the original environment.
    void TearDown() override {
        for (const auto &[name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    // Returns the full path of each entry in the user folder whose file name contains
    // `containing`, for example the copies set aside as .corrupt-.
    // std::filesystem::directory_iterator throws if the folder does not exist, so it is called
    // only after a write has created the folder.
    std::vector<std::string> FilesInUserFolder(std::string_view containing) const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_ / "user"))
            if (e.path().filename().string().find(containing) != std::string::npos)
                names.push_back(e.path().string());
        return names;
    }

    // Removed with all its contents when the fixture is destroyed.
    TempDir dir_;
    // Hive paths inside dir_, also set as VARNIX_REGISTRY and VARNIX_SYSTEM_REGISTRY.
    std::string user_, machine_;
    // Variable name and its value before the test, or nullopt when it was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Aborts on a failed fork, so callers only ever see 0 in the child or a real child pid in the
// parent.
pid_t ForkOrDie() {
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    return pid;
}

// Gives the child's exit status, or -1 when it ended some other way, such as by a signal. Writer
// children report success with 0.
int WaitExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Checks the lookup order: the two explicit variables first, then XDG_CONFIG_HOME, then
// HOME/.config for the user hive. The machine hive falls back to a fixed path under /etc.
TEST_F(RegistryTest, HivePathsFollowTheEnvironment) {
    EXPECT_EQ(HivePath(Hive::CurrentUser), user_);
    EXPECT_EQ(HivePath(Hive::LocalMachine), machine_);
    ::unsetenv("VARNIX_REGISTRY");
    ::unsetenv("VARNIX_SYSTEM_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(HivePath(Hive::CurrentUser), "/xdg/KOVA/Varnix/registry.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(HivePath(Hive::CurrentUser), "/home/u/.config/KOVA/Varnix/registry.reg");
    EXPECT_EQ(HivePath(Hive::LocalMachine), "/etc/KOVA/Varnix/registry.reg");
}

// Writes every value type with edge cases, reads each one back, and then checks the file text
// itself.
TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
    // Zero and 0xffffffff cover both ends of the 32-bit range.
    const std::pair<std::string, std::uint32_t> dwords[] = {
        {"Use Extension", 0x3e}, {"Zero", 0}, {"Max", 0xffffffffu}};
    // Covers the empty name, which is the default value written as @, a name that is literally "@"
    // and must stay separate from it, quotes and backslashes in names and data, CR LF inside text,
    // bytes above 0x7F, an empty string, and a single trailing backslash.
    const std::pair<std::string, std::string> strings[] = {
        {"", "default text"},
        {"Path", "C:\\Program Files\\\"quoted\"\\"},
        {"Lines", "one\ntwo\r\nthree"},
        {"Empty", ""},
        {"Name \"with\" quotes\\and=signs]", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"@", "a value called @ is not the default"},
        {"Trailing backslash", "\\"},
    };
    // Each byte is i*7 cut to 8 bits; for example, i = 40 gives 280, stored as 24. Its 300 bytes
    // are too long for one line, so the writer must wrap them.
    std::vector<std::uint8_t> big(300);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    // Covers an empty list and a single zero byte.
    const std::vector<std::vector<std::uint8_t>> binaries = {{}, {0x00}, {0xff, 0x10}, big};

    // ASSERT stops the test at the first refused write, so the reads below never run on a
    // half-written set.
    for (const auto &[name, v] : dwords) ASSERT_TRUE(SetDword(Hive::CurrentUser, kEngine, name, v));
    for (const auto &[name, v] : strings) ASSERT_TRUE(SetString(Hive::CurrentUser, kEngine, name, v));
    for (std::size_t i = 0; i < binaries.size(); ++i)
        ASSERT_TRUE(SetBinary(Hive::CurrentUser, kEngine, "Bin" + std::to_string(i), binaries[i]));

    // Each failure is labelled with the value's name or index.
    for (const auto &[name, v] : dwords) EXPECT_EQ(GetDword(Hive::CurrentUser, kEngine, name), v) << name;
    for (const auto &[name, v] : strings) EXPECT_EQ(GetString(Hive::CurrentUser, kEngine, name), v) << name;
    for (std::size_t i = 0; i < binaries.size(); ++i)
        EXPECT_EQ(GetBinary(Hive::CurrentUser, kEngine, "Bin" + std::to_string(i)), binaries[i]) << i;

    // A value of another type reads as absent.
    EXPECT_FALSE(GetString(Hive::CurrentUser, kEngine, "Zero"));
    // Path holds a string, so a dword read of it gives an empty optional.
    EXPECT_FALSE(GetDword(Hive::CurrentUser, kEngine, "Path"));
    EXPECT_FALSE(GetDword(Hive::CurrentUser, kEngine, "Missing"));
    // A value under a key that was never created also reads as absent.
    EXPECT_FALSE(GetDword(Hive::CurrentUser, "Software\\Nowhere", "Zero"));

    // The file is what a person expects to read.
    const std::string text = ReadFile(user_);
    // The header is followed by one blank line.
    EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n\n")) << text;
    // These lines show that parent keys get sections even with no values, that the default value
    // is written as @=, that a dword is written as eight lowercase hex digits, that every
    // backslash and quote in data is escaped, and that an empty byte list is written as a bare
    // hex:.
    for (const char *line : {"[HKEY_CURRENT_USER\\Software\\KOVA]\n",
                             "[HKEY_CURRENT_USER\\Software\\KOVA\\Varnix\\Engine]\n@=\"default text\"\n",
                             "\"Use Extension\"=dword:0000003e\n",
                             "\"Path\"=\"C:\\\\Program Files\\\\\\\"quoted\\\"\\\\\"\n",
                             "\"Bin2\"=hex:ff,10\n", "\"Bin0\"=hex:\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n----\n" << text;
    // Measures each line up to its newline; no line may be longer than 80 characters, which forces
    // the 300-byte list to wrap.
    for (std::size_t start = 0; start < text.size();) {  // long byte lists wrap
        const std::size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 80u);
        start = end + 1;
    }
}

// Shows that the first spelling of a key or value name is kept when later calls use other cases.
TEST_F(RegistryTest, KeysAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find", "Width", 10));
    // Reaches the same key and value as the line above, so 20 replaces 10. The listings below
    // still show the spelling from the first write.
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "SOFTWARE\\kova\\VARNIX\\file find", "WIDTH", 20));
    // Leading, trailing and doubled separators are dropped, so this write adds an Engine subkey
    // beside File Find.
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "\\Software\\KOVA\\\\Varnix\\Engine\\", "X", 1));
    EXPECT_EQ(GetDword(Hive::CurrentUser, "software\\kova\\varnix\\FILE FIND", "width"), 20u);
    // Subkeys come back in name order, not creation order: Engine was made after File Find but is
    // listed first.
    EXPECT_EQ(ListSubkeys(Hive::CurrentUser, "software\\kova\\varnix"),
              (std::vector<std::string>{"Engine", "File Find"}));
    const auto values = ListValues(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Width");
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "software"));
    // An empty path names the hive root, whose only child here is Software.
    EXPECT_EQ(ListSubkeys(Hive::CurrentUser, ""), std::vector<std::string>{"Software"});
}

// Checks that deleting a key removes it and everything below it, and leaves alone a sibling whose
// name shares its prefix.
TEST_F(RegistryTest, DeletingRemovesTheSubtreeOnly) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\Engine\\Deep", "v", 1));
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\Engine", "v", 2));
    // Engine2 begins with "Engine", so a delete that matched by prefix would wrongly remove it.
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\Engine2", "v", 3));
    ASSERT_TRUE(CreateKey(Hive::CurrentUser, "A\\Empty"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "a\\empty"));

    // The value was written as "v", so this also checks that value names match in any case.
    EXPECT_TRUE(DeleteValue(Hive::CurrentUser, "A\\Engine", "V"));
    EXPECT_FALSE(GetDword(Hive::CurrentUser, "A\\Engine", "v"));
    EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "a\\engine"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "A\\Engine"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "A\\Engine\\Deep"));
    EXPECT_EQ(GetDword(Hive::CurrentUser, "A\\Engine2", "v"), 3u);
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "A\\NotThere"));  // nothing to do is no failure
}

// Each of these writes returns false and creates no file: an empty path, a path of only
// separators, string data containing a NUL byte, and a key name containing a newline, which would
// break the line-based file.
TEST_F(RegistryTest, UnwritableRequestsAreRefused) {
    EXPECT_FALSE(SetDword(Hive::CurrentUser, "", "v", 1));
    EXPECT_FALSE(SetDword(Hive::CurrentUser, "\\\\", "v", 1));
    EXPECT_FALSE(SetString(Hive::CurrentUser, "K", "v", std::string_view("a\0b", 3)));
    EXPECT_FALSE(SetDword(Hive::CurrentUser, "K\nInjected", "v", 1));
    EXPECT_FALSE(std::filesystem::exists(user_));

    // A hive that cannot even be read (here a folder) is left alone.
    std::filesystem::create_directories(user_);
    EXPECT_FALSE(SetDword(Hive::CurrentUser, "K", "v", 1));
    EXPECT_TRUE(std::filesystem::is_directory(user_));
}

// The machine hive, written here with CR LF line ends, can be read; writes and deletes to it are
// refused and leave its bytes unchanged. They also do not fall through to the user hive.
TEST_F(RegistryTest, MachineHiveIsReadOnly) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\KOVA\\Varnix]\r\n\"Path\"=\"/opt/varnix/\"\r\n";
    WriteFile(machine_, text);
    EXPECT_EQ(GetString(Hive::LocalMachine, "Software\\KOVA\\Varnix", "Path"), "/opt/varnix/");
    EXPECT_FALSE(SetString(Hive::LocalMachine, "Software\\KOVA\\Varnix", "Path", "/x"));
    EXPECT_FALSE(DeleteKey(Hive::LocalMachine, "Software"));
    EXPECT_EQ(ReadFile(machine_), text);
    EXPECT_FALSE(std::filesystem::exists(user_));
}

// Runs the parser over hand-written texts; each case is marked as accepted or refused.
TEST(RegistryParse, HandWrittenHives) {
    struct Case {
        const char *what;
        std::string text;
        bool ok;
    };
    // A valid header and a key section, so a case can append a single value line and test that
    // line alone.
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n";
    // Accepted: empty text, a header alone, the older REGEDIT4 header with CR LF and ; comments, a
    // byte order mark, byte lists continued over lines, typed byte lists, and a bare hive root
    // line. Refused: a missing header, deletion syntax, values before any key or at the root,
    // another hive's root, malformed names, strings and numbers, and a byte list cut off at the
    // end. The Nested cases accept a key 512 levels deep and refuse 513; seven such trees are
    // accepted and nine are refused.
    const Case cases[] = {
        {"empty file", "", true},
        {"header only", "Windows Registry Editor Version 5.00\n", true},
        {"old header, CR LF, comments", "REGEDIT4\r\n; note\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:1\r\n", true},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + head, true},
        {"byte list over lines", head + "\"b\"=hex:01,02,\\\n  03\n", true},
        {"typed byte lists", head + "\"e\"=hex(2):41,00,00,00\n\"q\"=hex(b):01,00,00,00,00,00,00,00\n", true},
        {"hive root line", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n[HKEY_CURRENT_USER\\K]\n", true},
        {"no header", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n", false},
        {"nonsense", "this is not a settings file\n", false},
        {"value before key", "Windows Registry Editor Version 5.00\n\"a\"=dword:1\n", false},
        {"value at the root", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"a\"=dword:1\n", false},
        {"other hive", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n", false},
        {"root prefix only", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USERX\\K]\n", false},
        {"key deletion", "Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\K]\n", false},
        {"empty key part", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K\\\\L]\n", false},
        {"key without ]", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K\n", false},
        {"value deletion", head + "\"a\"=-\n", false},
        {"unclosed string", head + "\"a\"=\"text\n", false},
        {"text after string", head + "\"a\"=\"text\" x\n", false},
        {"unquoted name", head + "a=dword:1\n", false},
        {"no equals", head + "\"a\" dword:1\n", false},
        {"bad dword", head + "\"a\"=dword:xyz\n", false},
        {"dword too long", head + "\"a\"=dword:123456789\n", false},
        {"bad byte", head + "\"a\"=hex:01,zz\n", false},
        {"byte list cut off", head + "\"a\"=hex:01,\\", false},
        {"unknown type", head + "\"a\"=qword:1\n", false},
        {"key 512 deep", Nested(512), true},
        {"key nested too deep", Nested(513), false},
        {"deep keys under seven parents", Nested(512, 7), true},
        {"deep keys under nine parents: too many keys", Nested(512, 9), false},
    };
    // Every refusal must explain itself with a message that begins "line ".
    for (const auto &c : cases) {
        std::string error;
        const auto parsed = HiveContents::Parse(c.text, Hive::CurrentUser, &error);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.what << ": " << error;
        if (!c.ok) {
            EXPECT_TRUE(error.starts_with("line ")) << c.what << ": " << error;
        }
    }

    // The hex(4) bytes 3e,00,00,00 are read low byte first as the dword 0x3e. The hex(1) bytes,
    // given as two-byte units ending in a zero unit, are read as the text AB.
    const auto hc = HiveContents::Parse(head + "\"b\"=hex:01,02,\\\n  03\n\"d\"=hex(4):3e,00,00,00\n"
                                               "\"s\"=hex(1):41,00,42,00,00,00\n\"w\"=\"C:\\x\"\n",
                                        Hive::CurrentUser);
    ASSERT_TRUE(hc);
    EXPECT_EQ(hc->FindValue("K", "b")->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(hc->FindValue("K", "d")->dword, 0x3eu);
    EXPECT_EQ(hc->FindValue("K", "s")->text, "AB");
    // \x is not an escape the parser knows, so the backslash and the x are both kept.
    EXPECT_EQ(hc->FindValue("K", "w")->text, "C:\\x");  // a lone backslash stays as written
    // Values of other types survive a rewrite unchanged.
    const auto typed = HiveContents::Parse(head + "\"e\"=hex(2):41,00,00,00\n", Hive::CurrentUser);
    ASSERT_TRUE(typed);
    EXPECT_NE(typed->Serialize(Hive::CurrentUser).find("\"e\"=hex(2):41,00,00,00\n"), std::string::npos);
}

// Many keys and values in one hive, keys repeated in other sections and
// spellings: every parent exists once, a value named again (in any case)
// keeps its last data and its last spelling, and the hive writes back to
// itself.
TEST(HiveParse, ManyKeysAndRepeatedSectionsMerge) {
    // Section i is Top\Group<i mod 100>\Key<i> with the dword i mod 10, padded to eight digits.
    // For example, i = 12303 gives Group3, Key12303 and 00000003.
    std::string text = "Windows Registry Editor Version 5.00\n";
    constexpr int kKeys = 20000;
    for (int i = 0; i < kKeys; ++i)
        text += "[HKEY_CURRENT_USER\\Top\\Group" + std::to_string(i % 100) + "\\Key" + std::to_string(i) +
                "]\n\"Value\"=dword:" + std::string(8 - std::to_string(i % 10).size(), '0') + std::to_string(i % 10) + "\n";
    // Repeats Top\Group7\Key7 (i = 7) in other cases, replaces its dword with a string under the
    // spelling VALUE, and adds a second value.
    text += "[hkey_current_user\\TOP\\group7\\KEY7]\n\"VALUE\"=\"again\"\n\"other\"=dword:00000002\n";
    std::string error;
    const auto hc = HiveContents::Parse(text, Hive::CurrentUser, &error);
    ASSERT_TRUE(hc) << error;
    // Top is created 20000 times but exists once under the root.
    EXPECT_EQ(hc->Subkeys("").size(), 1u);
    EXPECT_EQ(hc->Subkeys("Top").size(), 100u);
    // Group7 holds the 200 keys whose i mod 100 is 7.
    EXPECT_EQ(hc->Subkeys("top\\GROUP7").size(), static_cast<std::size_t>(kKeys / 100));
    EXPECT_EQ(hc->FindValue("Top\\Group3\\Key12303", "value")->dword, 3u);
    const auto values = hc->Values("Top\\Group7\\Key7");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "VALUE");
    EXPECT_EQ(values[0].text, "again");
    // Serialize, parse again and serialize again must give identical text, so the written form is
    // stable.
    const std::string written = hc->Serialize(Hive::CurrentUser);
    const auto again = HiveContents::Parse(written, Hive::CurrentUser, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Serialize(Hive::CurrentUser), written);
    // Programs cannot make a key deeper than a hive may hold.
    HiveContents fresh;
    // 601 parts, beyond the 512 levels the parser accepts, so SetValue must refuse the key rather
    // than create it.
    std::string deep = "k";
    for (int i = 0; i < 600; ++i) deep += "\\k";
    EXPECT_FALSE(fresh.SetValue(deep, RegistryValue{"v", 4, "", 1, {}}));
}

// An outside rewrite of the file is seen by the very next read, so reads must load the file each
// time rather than cache it.
TEST_F(RegistryTest, ReadsSeeOtherWritersAtOnce) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, kEngine, "v", 1));
    EXPECT_EQ(GetDword(Hive::CurrentUser, kEngine, "v"), 1u);
    WriteFile(user_, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\KOVA\\Varnix\\Engine]\n"
                     "\"v\"=dword:00000002\n");
    EXPECT_EQ(GetDword(Hive::CurrentUser, kEngine, "v"), 2u);
}

// Two forked children each write 40 differently named values at once. All 80 must survive with
// their data w*1000+i, so no child's read-modify-write may overwrite another's.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 2;
    constexpr int kValuesEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ForkOrDie();
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kValuesEach; ++i)
                ok &= SetDword(Hive::CurrentUser, kEngine, "w" + std::to_string(w) + "-" + std::to_string(i),
                               static_cast<std::uint32_t>(w * 1000 + i));
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(WaitExitCode(pid), 0);
    const HiveContents hc = ReadHive(Hive::CurrentUser);
    EXPECT_EQ(hc.Values(kEngine).size(), static_cast<std::size_t>(kWriters * kValuesEach));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValuesEach; ++i) {
            const RegistryValue *v = hc.FindValue(kEngine, "w" + std::to_string(w) + "-" + std::to_string(i));
            ASSERT_NE(v, nullptr) << w << "-" << i;
            EXPECT_EQ(v->dword, static_cast<std::uint32_t>(w * 1000 + i));
        }
}

TEST_F(RegistryTest, AWriterKilledMidWriteLeavesTheHiveIntact) {
    ASSERT_TRUE(SetString(Hive::CurrentUser, kEngine, "Keep", "precious"));

    // A writer that dies holding the lock, with a half-written temporary file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ForkOrDie();
    if (holder == 0) {
        // The child takes an exclusive flock on the hive path plus .lock, leaves a truncated .tmp-
        // file beside the hive, signals the parent and then sleeps forever.
        const int lock = ::open((user_ + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(lock, LOCK_EX);
        WriteFile(user_ + ".tmp-dead01", "Windows Registry Editor Version 5.00\n[HKEY_CURR");
        (void)::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Reads must succeed while another process holds the lock.
    EXPECT_EQ(GetString(Hive::CurrentUser, kEngine, "Keep"), "precious");  // reads need no lock
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(SetDword(Hive::CurrentUser, kEngine, "After", 1));  // the lock died with it

    // Writers killed at arbitrary moments of a tight write loop.
    for (int round = 0; round < 4; ++round) {
        const pid_t writer = ForkOrDie();
        if (writer == 0) {
            for (std::uint32_t i = 0;; ++i) SetDword(Hive::CurrentUser, kEngine, "Counter", i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 10 * round));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        std::string error;
        const auto hc = HiveContents::Parse(ReadFile(user_), Hive::CurrentUser, &error);
        ASSERT_TRUE(hc) << "round " << round << ": " << error;
        ASSERT_NE(hc->FindValue(kEngine, "Keep"), nullptr);
        EXPECT_EQ(hc->FindValue(kEngine, "Keep")->text, "precious");
        EXPECT_NE(hc->FindValue(kEngine, "After"), nullptr);
    }
    // No .corrupt- copy means no kill ever left a hive that a later write found unparsable.
    EXPECT_TRUE(FilesInUserFolder(".corrupt-").empty());
}

// Text that cannot be parsed reads as an empty hive, and calls that change nothing leave it alone.
// The first write that changes the hive moves the text to <hive>.corrupt-<suffix>, prints one
// WARNING line naming both paths, and starts a fresh hive. Writes after that neither set the text
// aside again nor warn again.
TEST_F(RegistryTest, AnUnparsableHiveIsSetAsideOnceAndNeverOverwritten) {
    std::filesystem::create_directories(dir_ / "user");
    const std::string nonsense = "I edited this by hand\n[broken\n";
    WriteFile(user_, nonsense);

    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software"));  // reads as empty
    EXPECT_FALSE(GetDword(Hive::CurrentUser, kEngine, "v"));
    // The value is already absent, so this returns true without writing, and the broken text stays
    // where it is.
    EXPECT_TRUE(DeleteValue(Hive::CurrentUser, kEngine, "v"));  // nothing to change: no write
    EXPECT_EQ(ReadFile(user_), nonsense);

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SetDword(Hive::CurrentUser, kEngine, "v", 7));
    EXPECT_TRUE(SetDword(Hive::CurrentUser, kEngine, "w", 8));
    // The one warning captured here comes only from the first of the two writes.
    const std::string warning = ::testing::internal::GetCapturedStderr();

    const auto aside = FilesInUserFolder(".corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].starts_with(user_ + ".corrupt-")) << aside[0];
    EXPECT_EQ(ReadFile(aside[0]), nonsense);
    EXPECT_TRUE(warning.starts_with("WARNING: ")) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_NE(warning.find(user_ + " "), std::string::npos) << warning;
    EXPECT_NE(warning.find(aside[0]), std::string::npos) << warning;
    EXPECT_EQ(GetDword(Hive::CurrentUser, kEngine, "v"), 7u);
    EXPECT_EQ(ListValues(Hive::CurrentUser, kEngine).size(), 2u);

    // A second broken hive within the same second gets a name of its own.
    WriteFile(user_, "garbage again");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SetDword(Hive::CurrentUser, kEngine, "v", 9));
    ::testing::internal::GetCapturedStderr();
    const auto both = FilesInUserFolder(".corrupt-");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(ReadFile(aside[0]), nonsense);
    // Whichever of the two listed copies is not the first one.
    const std::string second = both[0] == aside[0] ? both[1] : both[0];
    EXPECT_EQ(ReadFile(second), "garbage again");
}
