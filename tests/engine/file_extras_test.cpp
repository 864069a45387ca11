// Extended attributes as streams, the owner and folder totals, and the
// background database the build writes, all through the engine as clients
// load it (dlopen).
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_library.h"
#include "tests/support/temp_dir.h"

using zv::test::Engine;
using zv::test::NewRecord;
using zv::test::TempDir;

namespace {

// Text field kinds that TextsOfKind matches against each slot's nKind: attribute names are
// expected under 38 and owner strings under 39.
constexpr int32_t kStreamKind = 38;
constexpr int32_t kOwnerKind = 39;

// Sets the variable, replacing any existing value, and unsets it on destruction rather than
// restoring an earlier value. Only the pointer is kept, so the name must outlive the object; the
// callers pass string literals.
struct ScopedEnv {
    ScopedEnv(const char *name, const std::string &value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name_); }
    const char *name_;
};

// A one-pixel GIF: a value the engine identifies with certainty, unlike the
// text file that carries it.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x01\x44\x00;",
                       43);

// Returns true only when setxattr returns 0; flags 0 lets it create or replace. The size is passed
// explicitly so values with embedded NUL bytes, such as kGif, are stored whole.
bool SetAttribute(const std::string &path, const std::string &name, const std::string &value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Whether the file system of the temporary folder keeps user attributes.
bool UserAttributesSupported(const TempDir &dir) {
    // Writes a throwaway file and tries one user attribute on it. The probe is unlinked whatever
    // the outcome, so it never shows up in a later listing or in folder totals.
    const std::string probe = dir.Write("probe", "x");
    // On failure, errno from setxattr is what REQUIRE_USER_XATTRS prints in its skip message.
    const bool ok = SetAttribute(probe, "user.probe", "1");
    ::unlink(probe.c_str());
    return ok;
}

// Expands to a bare if whose body is GTEST_SKIP, which returns from the test. It must be used as a
// statement at the top of a test body, with the semicolon supplied at the call site.
#define REQUIRE_USER_XATTRS(dir)                                                                        \
    if (!UserAttributesSupported(dir))                                                                  \
    GTEST_SKIP() << "the file system of " << (dir).path() << " keeps no user extended attributes "     \
                 << "(errno " << errno << "); stream tests need one that does (ext4, tmpfs, xfs, btrfs)"

// Skips empty slots, whose first character is NUL, and keeps slot order. Callers sort the result
// where the engine's order is not fixed.
std::vector<std::string> TextsOfKind(const FileIdRecord &rec, int32_t kind) {
    std::vector<std::string> texts;
    for (const auto &field : rec.TextFields)
        if (field.szText[0] != '\0' && field.nKind == kind) texts.emplace_back(field.szText);
    return texts;
}

// Both the wide path and the memory image are nullptr, so the engine reads the file named by the
// record's own path.
int32_t Identify(FileIdRecord &rec) { return Engine().IdentifyFileUNIEX(&rec, nullptr, nullptr); }

// The buffer is zeroed and one byte less is passed, so even a truncated name stays NUL-terminated.
// Only the part before the first dot is kept, e.g. "build.example.org" gives "build". A name
// without a dot is kept whole, since find returns npos.
std::string HostShortName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string name(host);
    return name.substr(0, name.find('.'));
}

// With no passwd entry the uid is written in decimal, the form the
// UidWithoutAccountIsShownInDecimal test expects.
std::string AccountOf(uid_t uid) {
    const passwd *pw = ::getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

// ---- stream names ------------------------------------------------------------

TEST(Streams, AttributeNamesAreTextFieldsOnRequest) {
    TempDir dir;
    REQUIRE_USER_XATTRS(dir);
    const std::string file = dir.Write("file.txt", "plain text for the main data\n");
    ASSERT_TRUE(SetAttribute(file, "user.xdg.origin.url", "https://example.org/file.txt"));
    ASSERT_TRUE(SetAttribute(file, "user.thumb.gif", kGif));
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The folder gets its own attribute, to show that names are collected for directories as well
    // as files.
    ASSERT_TRUE(SetAttribute(folder, "user.folder.note", "n"));

    const struct {
        const char *what;
        std::string path;
        uint32_t metadata;
        std::vector<std::string> names;  // in any order
    } cases[] = {
        {"names with the stream bit", file, ZV_META_COLLECT | ZV_META_STREAMS, {"user.thumb.gif", "user.xdg.origin.url"}},
        {"none without it", file, ZV_META_COLLECT, {}},
        {"a folder's names too", folder, ZV_META_COLLECT | ZV_META_STREAMS, {"user.folder.note"}},
        {"a path naming a stream reads no names", file + ":thumb.gif", ZV_META_COLLECT | ZV_META_STREAMS, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FileIdRecord rec = NewRecord(c.path);
        rec.dwMetadata = c.metadata;
        ASSERT_EQ(Identify(rec), ZV_OK);
        // Attribute listing order is not fixed, so both sides are compared sorted.
        auto names = TextsOfKind(rec, kStreamKind);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }

    // An image in memory has no attributes, whatever its display name.
    FileIdRecord rec = NewRecord(file);
    rec.dwMetadata = ZV_META_COLLECT | ZV_META_STREAMS;
    rec.dwFileSize = static_cast<uint32_t>(kGif.size());
    // The third argument hands the engine the 43 GIF bytes from memory, and dwFileSize tells it
    // how many. The record still names a file that has attributes, yet none may be reported.
    ASSERT_EQ(Engine().IdentifyFileUNIEX(&rec, nullptr, kGif.data()), ZV_OK);
    EXPECT_TRUE(TextsOfKind(rec, kStreamKind).empty());
}

TEST(Streams, MoreNamesThanSlotsFillTheSlotsAndNoMore) {
    TempDir dir;
    REQUIRE_USER_XATTRS(dir);
    const std::string file = dir.Write("many.txt", "text\n");
    // Forty attribute names are more than the text slots hold. Asking for the owner too makes both
    // kinds compete for the same slots, and the sum must equal ZV_TEXT_SLOTS exactly: every slot
    // is filled and none overflows.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(SetAttribute(file, "user.n" + std::to_string(i), "v"));
    FileIdRecord rec = NewRecord(file);
    rec.dwMetadata = ZV_META_COLLECT | ZV_META_STREAMS | ZV_META_OWNER;
    ASSERT_EQ(Identify(rec), ZV_OK);
    EXPECT_EQ(TextsOfKind(rec, kStreamKind).size() + TextsOfKind(rec, kOwnerKind).size(), size_t{ZV_TEXT_SLOTS});
}

// ---- a path that names a stream -------------------------------------------------

TEST(Streams, PathNamingAnAttributeExaminesItsValue) {
    TempDir dir;
    REQUIRE_USER_XATTRS(dir);
    const std::string file = dir.Write("file.txt", "plain text for the main data\n");
    ASSERT_TRUE(SetAttribute(file, "user.note.gif", kGif));
    ASSERT_TRUE(SetAttribute(file, "user.plain", kGif));
    ASSERT_TRUE(SetAttribute(file, "user.empty", ""));
    // An extension this long is expected to leave szExt empty in the cases below.
    ASSERT_TRUE(SetAttribute(file, "user.a.verylongextension1", kGif));

    const struct {
        const char *suffix;
        uint32_t metadata;
        const char *name;
        const char *ext;
        int32_t format;
    } cases[] = {
        {":note.gif", ZV_META_COLLECT, "file.txt:note", "gif", 4},
        {":user.note.gif", ZV_META_COLLECT, "file.txt:user.note", "gif", 4},
        {":note.gif:$DATA", ZV_META_COLLECT, "file.txt:note", "gif", 4},
        {":plain", ZV_META_COLLECT, "file.txt:plain", "", 4},
        {":a.verylongextension1", ZV_META_COLLECT, "file.txt:a.verylongextension1", "", 4},
        {":empty", ZV_META_COLLECT, "file.txt:empty", "", ZV_FORMAT_EMPTY},
        // Without metadata the value is still what is examined, never the
        // file's main data.
        {":note.gif", 0, "file.txt:note", "gif", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        FileIdRecord rec = NewRecord(file + c.suffix);
        rec.dwMetadata = c.metadata;
        ASSERT_EQ(Identify(rec), ZV_OK);
        EXPECT_STREQ(rec.szName, c.name);
        EXPECT_STREQ(rec.szExt, c.ext);
        EXPECT_EQ(rec.nFormat, c.format);
        EXPECT_TRUE(rec.dwAttributes & ZV_ATTR_STREAM);
        // The size reported is the attribute value's length: 43 for kGif, 0 for the empty
        // attribute.
        EXPECT_EQ(rec.dwFileSize, c.format == ZV_FORMAT_EMPTY ? 0u : kGif.size());
        // szFile keeps the full path with the stream suffix, while szPath is the folder alone.
        EXPECT_EQ(std::string(rec.szFile), file + c.suffix);
        EXPECT_EQ(std::string(rec.szPath), dir.path().string());
    }

    // The wide path form resolves the same way.
    FileIdRecord rec = NewRecord("");
    const std::string narrow = file + ":note.gif";
    // Each byte becomes one UTF-16 unit, which matches the narrow path while the temporary path is
    // ASCII.
    const std::u16string wide(narrow.begin(), narrow.end());
    // The record's own path is empty, so only the wide argument names the file.
    ASSERT_EQ(Engine().IdentifyFileUNIEX(&rec, wide.c_str(), nullptr), ZV_OK);
    EXPECT_EQ(rec.nFormat, 4);
    EXPECT_STREQ(rec.szName, "file.txt:note");
}

TEST(Streams, AFileOfTheWholeNameWinsAndAMissingAttributeIsNotFound) {
    TempDir dir;
    REQUIRE_USER_XATTRS(dir);
    const std::string file = dir.Write("a", "main data\n");
    ASSERT_TRUE(SetAttribute(file, "user.b", kGif));
    // A real file literally named "a:b" exists next to "a", which carries attribute "b". The whole
    // name must resolve to the real file, not to the stream.
    dir.Write("a:b", "a real file whose name holds a colon\n");

    FileIdRecord rec = NewRecord(dir / "a:b");
    ASSERT_EQ(Identify(rec), ZV_OK);
    EXPECT_FALSE(rec.dwAttributes & ZV_ATTR_STREAM);
    EXPECT_NE(rec.nFormat, 4);

    // Cases in order: ":nothing" names no such attribute, ":" gives an empty stream name, ":$DATA"
    // names only a data type, and "x:b" has no base file x. Each must give ZV_NOT_FOUND with
    // ENOENT in dwLastError.
    for (const std::string missing : {":nothing", ":", ":$DATA", "x:b"}) {
        SCOPED_TRACE(missing);
        FileIdRecord miss = NewRecord(file + missing);
        EXPECT_EQ(Identify(miss), ZV_NOT_FOUND);
        EXPECT_EQ(miss.dwLastError, static_cast<uint32_t>(ENOENT));
    }
}

// ---- owner ------------------------------------------------------------------

TEST(Owner, HostAndAccountOfTheOwner) {
    TempDir dir;
    const std::string file = dir.Write("owned.txt", "text\n");
    // The expected owner text is the short host name, one backslash, then the account name.
    const std::string expected = HostShortName() + "\\" + AccountOf(::getuid());

    const struct {
        const char *what;
        std::string path;
        uint32_t access;
        uint32_t metadata;
        std::vector<std::string> owner;
    } cases[] = {
        {"on request", file, 0, ZV_META_COLLECT | ZV_META_OWNER, {expected}},
        {"read-only mode", file, ZV_ACCESS_READ_ONLY, ZV_META_COLLECT | ZV_META_OWNER, {expected}},
        {"not without the bit", file, 0, ZV_META_COLLECT, {}},
        {"no handle for a folder", dir.path().string(), 0, ZV_META_COLLECT | ZV_META_OWNER, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FileIdRecord rec = NewRecord(c.path);
        rec.dwAccess = c.access;
        rec.dwMetadata = c.metadata;
        ASSERT_EQ(Identify(rec), ZV_OK);
        EXPECT_EQ(TextsOfKind(rec, kOwnerKind), c.owner);
    }
}

TEST(Owner, UidWithoutAccountIsShownInDecimal) {
    TempDir dir;
    const std::string file = dir.Write("orphan.txt", "text\n");
    // Counts up from 54321 until getpwuid finds no entry, so the uid is certain to have no account
    // name. A gid of -1 tells chown to leave the group unchanged; the chown itself needs root,
    // hence the skip.
    uid_t uid = 54321;
    while (::getpwuid(uid) != nullptr) ++uid;
    if (::chown(file.c_str(), uid, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "cannot give a file to uid " << uid << " (errno " << errno << "); needs root";
    FileIdRecord rec = NewRecord(file);
    rec.dwMetadata = ZV_META_COLLECT | ZV_META_OWNER;
    ASSERT_EQ(Identify(rec), ZV_OK);
    EXPECT_EQ(TextsOfKind(rec, kOwnerKind), std::vector<std::string>{HostShortName() + "\\" + std::to_string(uid)});
}

// ---- folder totals ----------------------------------------------------------------

struct Totals {
    // A value of -1 means the engine did not fill that number field. The struct is copied raw
    // through a pipe in BindMountLoopEndsTheWalk, so it must stay trivially copyable.
    int32_t result = -1;
    int32_t folders = -1;
    int32_t files = -1;
    uint32_t bytes = 0;
};

// The defaults, scanDir 1 and depth 1, are the combination that yields totals. Folders are read
// only if number slot 0 has kind 38, and files only if slot 1 has kind 39; otherwise they stay -1.
// The byte total comes from dwFileSize.
Totals FolderTotals(const std::string &path, uint32_t scanDir = 1, uint32_t depth = 1) {
    FileIdRecord rec = NewRecord(path);
    rec.dwScanDir = scanDir;
    rec.dwSearchDepth = depth;
    Totals t;
    t.result = Identify(rec);
    if (rec.NumberFields[0].nKind == 38) t.folders = rec.NumberFields[0].nValue;
    if (rec.NumberFields[1].nKind == 39) t.files = rec.NumberFields[1].nValue;
    t.bytes = rec.dwFileSize;
    return t;
}

TEST(FolderTotals, CountsFoldersFilesAndBytesBelowADirectory) {
    TempDir outside;
    // These 5000 bytes are reachable only through link-file, so they prove that a link to a file
    // is counted at its target's size.
    outside.Write("big", std::string(5000, 'x'));
    TempDir dir;
    const auto mk = [&](const std::string &rel) { ASSERT_EQ(::mkdir((dir / rel).c_str(), 0755), 0); };
    mk(".git");
    dir.Write(".git/config", std::string(100, 'c'));  // hidden folder: skipped whole
    dir.Write(".hidden", "h");                        // hidden file: skipped
    dir.Write("one", std::string(10, '1'));
    dir.Write("two", std::string(20, '2'));
    mk("sub");
    mk("sub/deeper");
    dir.Write("sub/three", std::string(30, '3'));
    dir.Write("sub/deeper/four", std::string(40, '4'));
    // A link to a folder is counted as a folder and never entered; a link to
    // a file counts as that file.
    ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "link-out").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "sub/deeper/link-up").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "big").c_str(), (dir / "link-file").c_str()), 0);

    const Totals t = FolderTotals(dir.path().string());
    EXPECT_EQ(t.result, ZV_OK);
    EXPECT_EQ(t.folders, 4);  // sub, sub/deeper, link-out, link-up
    EXPECT_EQ(t.files, 5);    // one, two, three, four, link-file
    // Worked sum: 10+20+30+40+5000 = 5100. The 100 bytes in .git/config and the 1 byte in .hidden
    // are excluded. link-up points back at sub, so entering it would count sub twice.
    EXPECT_EQ(t.bytes, 10u + 20 + 30 + 40 + 5000);

    const Totals depth2 = FolderTotals(dir.path().string(), 1, 2);
    EXPECT_EQ(depth2.folders, -1) << "no totals unless the search depth is 1";
    const Totals off = FolderTotals(dir.path().string(), 0, 1);
    EXPECT_EQ(off.folders, -1) << "no totals without the Scan Dir bit";

    // ".git" and two files give 0 folders, 2 files.
    TempDir small;
    ASSERT_EQ(::mkdir((small / ".git").c_str(), 0755), 0);
    small.Write("a", "a");
    small.Write("b", "bb");
    const Totals s = FolderTotals(small.path().string());
    EXPECT_EQ(s.folders, 0);
    EXPECT_EQ(s.files, 2);
    EXPECT_EQ(s.bytes, 3u);
}

TEST(FolderTotals, DeepNestingIsWalkedWithoutRecursion) {
    TempDir dir;
    // Each level adds "/d", two characters, so 1500 levels add 3000 characters to the temporary
    // path.
    constexpr int kDepth = 1500;  // paths stay below PATH_MAX so every level is listed
    // Levels are made with mkdirat/openat relative to the previous level's descriptor, so no long
    // path string is ever passed here. Each old descriptor is closed once the next is open,
    // keeping one directory fd at a time.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(::write(leaf, "xyz", 3), 3);
    ::close(leaf);
    ::close(fd);

    const Totals t = FolderTotals(dir.path().string());
    EXPECT_EQ(t.result, ZV_OK);
    // Every level counts as one folder, and the top folder itself is not counted, so folders
    // equals kDepth.
    EXPECT_EQ(t.folders, kDepth);
    EXPECT_EQ(t.files, 1);
    EXPECT_EQ(t.bytes, 3u);
}

// A bind mount of a folder inside itself makes the tree endless; the walk
// enters each folder once. Runs in a child with its own mount namespace so
// that the mount disappears with it.
TEST(FolderTotals, BindMountLoopEndsTheWalk) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "a/loop").c_str(), 0755), 0);
    dir.Write("a/file", "12345");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        Totals t;
        int status = 0;
        // unshare gives the child its own mount namespace. Remounting / recursively private keeps
        // the bind mount from propagating outside it. Then "a" is bound onto "a/loop". Any failure
        // exits with 77, which the parent turns into a skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((dir / "a").c_str(), (dir / "a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            status = 77;
        } else {
            t = FolderTotals((dir / "a").c_str());
        }
        // The child writes Totals even when setup failed, in which case the defaults are sent.
        // _exit then skips gtest teardown and atexit handlers inside the child.
        [[maybe_unused]] auto n = ::write(pipeFds[1], &t, sizeof t);
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    Totals t;
    const auto got = ::read(pipeFds[0], &t, sizeof t);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Requires a normal exit, not a signal, before the exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission for a private mount namespace and a bind mount";
    // A short read means the child never delivered its Totals.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof t));
    EXPECT_EQ(t.result, ZV_OK);
    EXPECT_EQ(t.folders, 1);  // "loop" is listed once and not entered: it is "a" again
    EXPECT_EQ(t.files, 1);
    EXPECT_EQ(t.bytes, 5u);
}

// ---- faults in the steps end the call with 25 --------------------------------------

TEST(FileExtras, AFaultInAStepEndsTheCallWith25) {
    TempDir dir;
    const std::string file = dir.Write("f.txt", "text\n");
    const struct {
        const char *step;
        std::string path;
    } cases[] = {{"Get Stream Names", file}, {"Get NTFS Owner", file}, {"Scan Dir", dir.path().string()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        // ScopedEnv lives in the loop body, so the variable names one step for one call and is
        // unset before the next case. Every case requests streams, owner and the scan together.
        ScopedEnv fault("VARNIX_TEST_FAULT", c.step);
        FileIdRecord rec = NewRecord(c.path);
        rec.dwMetadata = ZV_META_COLLECT | ZV_META_STREAMS | ZV_META_OWNER;
        rec.dwScanDir = 1;
        EXPECT_EQ(Identify(rec), ZV_FAULT);
    }
}

// ---- the background database the build wrote -----------------------------------------

TEST(Background, TheBuiltDatabaseAnswersForTheFilledFormats) {
    constexpr int32_t kPng = 965;
    // The buffer is zero-filled so a truncated or unwritten result still reads as a string.
    char notes[512] = {};
    ASSERT_EQ(Engine().GetString(8, kPng, notes, sizeof notes), ZV_OK)
        << "zvengine.zvb missing from " << VARNIX_BIN_DIR << "? build the zvengine_background target";
    EXPECT_NE(std::string(notes).find("Portable Network Graphics"), std::string::npos) << notes;

    // Zero-initialised so fields the engine leaves alone compare as empty strings.
    FormatBackground b{};
    ASSERT_EQ(Engine().GetBackground(&b, kPng), ZV_OK);
    EXPECT_NE(std::string(b.szOriginator).find("PNG"), std::string::npos);
    EXPECT_NE(std::string(b.szReferences).find("ISO/IEC 15948"), std::string::npos);

    // Every format has a record; one without a background has empty texts.
    char text[64] = "untouched";
    // The text is pre-filled with "untouched", so an empty result proves the engine wrote it.
    // ZV_FORMAT_COUNT - 1 is the last valid index and ZV_FORMAT_COUNT is one past the end.
    EXPECT_EQ(Engine().GetString(7, ZV_FORMAT_COUNT - 1, text, sizeof text), ZV_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Engine().GetString(7, ZV_FORMAT_COUNT, text, sizeof text), ZV_OUT_OF_RANGE);
}

}  // namespace
