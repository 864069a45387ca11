// The engine as clients meet it: loaded with dlopen, every export bound by
// name, records filled and read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/utf.h"
#include "tests/support/engine_library.h"
#include "tests/support/temp_dir.h"

using zv::test::Engine;
using zv::test::NewRecord;
using zv::test::TempDir;

namespace {

// Sets an environment variable for the life of a scope, overwriting any value already there; the
// destructor unsets it rather than restoring an earlier value, and name_ keeps the caller's
// pointer, so the name must outlive the object (every use here passes a literal).
struct ScopedEnv {
    ScopedEnv(const char *name, const std::string &value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name_); }
    const char *name_;
};

// Reads a whole file in binary mode; a file that cannot be opened gives an empty string, which the
// fault test relies on when it asserts the debug log is non-empty.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Argument checks come before any file lookup: only a null record or an over-long path is a bad
// argument, while an empty or unterminated name falls through to an ordinary not-found.
TEST(EngineApi, BadArgumentsGiveResultCodes) {
    auto &e = Engine();
    EXPECT_EQ(e.IdentifyFileUNIEX(nullptr, nullptr, nullptr), ZV_BAD_ARGUMENT);
    FileIdRecord rec = NewRecord("");
    // A 2048-unit wide path is refused outright, while 2047 units pass the argument check and fail
    // only because no such file exists, so the length limit sits between the two.
    std::u16string longPath(2048, u'a');
    EXPECT_EQ(e.IdentifyFileUNIEX(&rec, longPath.c_str(), nullptr), ZV_BAD_ARGUMENT);
    longPath.resize(2047);
    EXPECT_EQ(e.IdentifyFileUNIEX(&rec, longPath.c_str(), nullptr), ZV_NOT_FOUND);
    // An unterminated szFile is cut, never read past.
    std::memset(rec.szFile, 'q', sizeof rec.szFile);
    EXPECT_EQ(e.IdentifyFileEX(&rec), ZV_NOT_FOUND);
    FileIdRecord empty = NewRecord("");
    EXPECT_EQ(e.IdentifyFileEX(&empty), ZV_NOT_FOUND);
}

TEST(EngineApi, DirectoriesEmptyAndMissingFiles) {
    auto &e = Engine();
    TempDir dir;
    FileIdRecord rec = NewRecord(dir.path().string());
    // A directory is identified without being opened, with accuracy 3 and the directory attribute
    // set.
    ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
    EXPECT_EQ(rec.nFormat, ZV_FORMAT_DIRECTORY);
    EXPECT_EQ(rec.nAccuracy, 3);
    EXPECT_EQ(rec.dwFileState, 0u);  // never opened
    EXPECT_TRUE(rec.dwAttributes & ZV_ATTR_DIRECTORY);
    EXPECT_STREQ(rec.szDescription, "Disk Directory");

    // The name is split at its last dot into szName and szExt, and szShortName holds the
    // upper-cased name and extension.
    rec = NewRecord(dir.Write("empty.txt", ""));
    ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
    EXPECT_EQ(rec.nFormat, ZV_FORMAT_EMPTY);
    EXPECT_EQ(rec.nAccuracy, 3);
    EXPECT_STREQ(rec.szName, "empty");
    EXPECT_STREQ(rec.szExt, "txt");
    EXPECT_STREQ(rec.szShortName, "EMPTY.TXT");
    EXPECT_EQ(std::string(rec.szPath), dir.path().string());

    rec = NewRecord(dir / "missing.bin");
    EXPECT_EQ(e.IdentifyFileEX(&rec), ZV_NOT_FOUND);
    // dwLastError carries the errno of the failed lookup, here ENOENT.
    EXPECT_EQ(rec.dwLastError, static_cast<uint32_t>(ENOENT));
}

TEST(EngineApi, UnidentifiedFileAndStagePresets) {
    auto &e = Engine();
    TempDir dir;
    // Bytes that no pattern, envelope or class describes ("0" rules out the
    // EBCDIC envelope), under an extension no format lists.
    const std::string path = dir.Write("some.dat", "\x01\x02\x03\x04\x05\x06\x07\x30");
    // Each pair is the dwStages a caller passes and the value the record holds afterwards: 0, 1,
    // 256 and 769 grow to larger sets, 384 comes back as 256 and 0x86 is returned unchanged.
    struct Case { uint32_t passed, expanded; } cases[] = {
        {0, 1134}, {1, 1150}, {256, 1326}, {769, 1854}, {384, 256}, {0x86, 0x86}};
    for (const auto &c : cases) {
        FileIdRecord rec = NewRecord(path, c.passed);
        ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
        EXPECT_EQ(rec.dwStages, c.expanded) << c.passed;
        // Failing to identify is not an error: the call still returns ZV_OK, with format and
        // accuracy 0, a read state of 2, and header bytes equal to the whole 8-byte file.
        EXPECT_EQ(rec.nFormat, 0);
        EXPECT_EQ(rec.nAccuracy, 0);
        EXPECT_STREQ(rec.szDescription, "Unidentified");
        EXPECT_EQ(rec.dwFileState, 2u);
        EXPECT_EQ(rec.dwHeaderBytes, 8u);
        EXPECT_EQ(rec.dwFileSize, 8u);
        EXPECT_EQ(std::memcmp(rec.abHeader, "\x01\x02\x03\x04\x05\x06\x07\x30", 8), 0);
    }
}

TEST(EngineApi, TinyFilesRunNoContentStage) {
    auto &e = Engine();
    TempDir dir;
    FileIdRecord rec = NewRecord(dir.Write("tiny", "abc"));
    // 0xAA fills the header as a sentinel, so any write by a content stage would show in its first
    // byte.
    std::memset(rec.abHeader, 0xAA, sizeof rec.abHeader);
    ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
    EXPECT_EQ(rec.abHeader[0], 0xAA);  // not written: the content stages did not run
    EXPECT_EQ(rec.dwHeaderBytes, 3u);
}

TEST(EngineApi, MemoryImageMode) {
    auto &e = Engine();
    TempDir dir;
    const std::string path = dir.Write("disk.bin", "DISKDATA-0123456789");
    const char image[] = "IMAGEDATA";
    FileIdRecord rec = NewRecord(path);
    // In image mode the caller's dwFileSize gives the image length, and a null wide path leaves
    // the name in szFile.
    rec.dwFileSize = 9;
    ASSERT_EQ(e.IdentifyFileUNIEX(&rec, nullptr, image), ZV_OK);
    EXPECT_EQ(std::memcmp(rec.abHeader, "IMAGEDATA", 9), 0);
    EXPECT_EQ(rec.dwFileSize, 9u);
    EXPECT_EQ(rec.dwFileState, 0u);
    EXPECT_STREQ(rec.szDescription, "Text File");  // the image's bytes, not the file's

    // An image that starts C2 10 00 stands for "no image": the file is read.
    const unsigned char marker[] = {0xC2, 0x10, 0x00, 'x'};
    rec = NewRecord(path);
    rec.dwFileSize = 4;
    ASSERT_EQ(e.IdentifyFileUNIEX(&rec, nullptr, marker), ZV_OK);
    EXPECT_EQ(std::memcmp(rec.abHeader, "DISKDATA", 8), 0);
    EXPECT_EQ(rec.dwFileState, 2u);

    // A zero-length image is an empty file.
    rec = NewRecord("image-only");
    // The name points at no file, yet the call succeeds, so with a zero size the image alone
    // decides the result and no file lookup does.
    rec.dwFileSize = 0;
    ASSERT_EQ(e.IdentifyFileUNIEX(&rec, nullptr, image), ZV_OK);
    EXPECT_EQ(rec.nFormat, ZV_FORMAT_EMPTY);
}

TEST(EngineApi, PathsThatAreNotUtf8AreFoundNarrowAndWide) {
    auto &e = Engine();
    TempDir dir;
    const std::string path = dir.Write("caf\xE9-\xFF.bin", "0123456789");
    FileIdRecord rec = NewRecord(path);
    ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
    EXPECT_EQ(rec.dwFileSize, 10u);
    // The raw E9 and FF bytes are carried into the wide form, and the wide call must map them back
    // to exactly the same narrow bytes in szFile and szName.
    const std::u16string wide = zv::plat::PathToUtf16(path);
    rec = NewRecord("");
    ASSERT_EQ(e.IdentifyFileUNI(&rec, wide.c_str()), ZV_OK);
    EXPECT_EQ(std::string(rec.szFile), path);
    EXPECT_EQ(std::string(rec.szName), "caf\xE9-\xFF");
}

TEST(EngineApi, SpecialFilesAreListedNeverRead) {
    auto &e = Engine();
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO that has no writer for reading would block, and /dev/zero never ends; both
    // must come back unopened (state 0), marked as system files and with some summary text.
    for (const std::string &path : {fifo, std::string("/dev/zero")}) {
        FileIdRecord rec = NewRecord(path);
        ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK) << path;  // returns, never blocks
        EXPECT_EQ(rec.nFormat, 0);
        EXPECT_EQ(rec.dwFileState, 0u);
        EXPECT_TRUE(rec.dwAttributes & ZV_ATTR_SYSTEM);
        EXPECT_STRNE(rec.szSummary, "");
    }
}

TEST(EngineApi, UnreadableFileSaysSo) {
    auto &e = Engine();
    TempDir dir;
    // Opens the directory to everyone so that an unprivileged child can still reach the file
    // inside, leaving the file's own mode 0 as the only cause of EACCES.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string path = dir.Write("secret", "top secret data");  // no extension to guess from
    ::chmod(path.c_str(), 0);
    auto check = [&]() -> bool {
        FileIdRecord rec = NewRecord(path);
        return e.IdentifyFileEX(&rec) == ZV_OK && std::string(rec.szSummary) == "Unreadable file" &&
               rec.dwFileState == 0 && rec.dwLastError == EACCES && rec.nFormat == 0;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Root reads everything: check as an unprivileged user in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, because once the user is unprivileged setresgid
        // would fail; exit code 2 keeps a failed privilege drop apart from a failed check (1).
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EngineApi, ExaminedFilesKeepTheirTimes) {
    auto &e = Engine();
    TempDir dir;
    const std::string path = dir.Write("evidence.bin", std::string(20000, 'e'));
    // Access and modification times are given distinct seconds and odd nanosecond parts, so a
    // rewrite of either, even a sub-second one, would show.
    const struct timespec old[2] = {{1100000000, 5}, {1000000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    for (const uint32_t access : {0u, static_cast<uint32_t>(ZV_ACCESS_READ_ONLY)}) {
        FileIdRecord rec = NewRecord(path, 0);
        rec.dwAccess = access;
        rec.dwSearchDepth = 2;
        ASSERT_EQ(e.IdentifyFileEX(&rec), ZV_OK);
        // The record reports the whole seconds of the original times, read before the engine
        // touched the file.
        EXPECT_EQ(rec.dwAccessed, 1100000000u);
        EXPECT_EQ(rec.dwModified, 1000000000u);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
        EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
        // ctime is compared too: setting a file's times back would itself change ctime, so an
        // equal ctime shows the times were never written, not merely restored.
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
}

// Runs one identify call on a worker thread and calls StopFile from this one
// after 200 ms; returns the call's result and how long the call took.
std::pair<int32_t, std::chrono::steady_clock::duration> StopAfter200Ms(FileIdRecord &rec) {
    auto &e = Engine();
    int32_t result = -1;
    const auto start = std::chrono::steady_clock::now();
    // The worker holds rec and result by reference; the join below comes before either is read, so
    // nothing is read while the worker may still write it.
    std::thread worker([&] { result = e.IdentifyFileEX(&rec); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // StopFile is called from a thread other than the one running the identify call, so the stop
    // has to reach a call on another thread.
    EXPECT_EQ(e.StopFile(), 0);
    worker.join();
    return {result, std::chrono::steady_clock::now() - start};
}

TEST(EngineApi, StopFileEndsARunningCallPromptly) {
    TempDir dir;
    {
        // A content stage made slow on purpose: the file stays unidentified.
        const std::string path = dir.Write("slow.bin", std::string(1000, 's'));
        // The stage delay is 20000 ms, yet the call must end within 5 s, so the stop has to cut
        // the delay short rather than wait it out.
        ScopedEnv slow("VARNIX_TEST_SLOW_STAGE_MS", "20000");
        FileIdRecord rec = NewRecord(path);
        const auto [result, took] = StopAfter200Ms(rec);
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(result, ZV_OK);
        EXPECT_EQ(rec.nFormat, 0);
        EXPECT_EQ(rec.nAccuracy, 0);
    }
    {
        // A real one: every digest of a (sparse) file past 4 GiB, a pass of
        // a minute when left to run. The abandoned pass stores no digest.
        const std::string path = dir / "large.bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate makes a sparse file of 4 GiB plus 12345 bytes without writing data; 4 << 30 is
        // 4294967296, so the low 32 bits of the size are 12345.
        ASSERT_EQ(::ftruncate(fd, (off_t{4} << 30) + 12345), 0);
        ::close(fd);
        FileIdRecord rec = NewRecord(path);
        // Setting all eight dwHashCodes bits asks for every digest, making the pass long enough to
        // be stopped midway.
        rec.dwHashCodes = 0xFF;
        const auto [result, took] = StopAfter200Ms(rec);
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(result, ZV_OK);
        EXPECT_EQ(rec.dwFileSize, 12345u);  // the low 32 bits of the size
        // 64 zero bytes cover the SHA-512 digest; each memcmp uses the size of its own field.
        const uint8_t none[64] = {};
        EXPECT_EQ(std::memcmp(rec.abSHA1, none, sizeof rec.abSHA1), 0);
        EXPECT_EQ(std::memcmp(rec.abSHA512, none, sizeof rec.abSHA512), 0);
    }
}

TEST(EngineApi, AFaultInAGuardedStepIsReported) {
    auto &e = Engine();
    TempDir dir;
    const std::string events = dir / "events.log";
    ScopedEnv log("VARNIX_EVENTLOG", events);
    ScopedEnv data("XDG_DATA_HOME", dir / "data");
    // VARNIX_TEST_FAULT names the step in which a fault is raised.
    ScopedEnv fault("VARNIX_TEST_FAULT", "zvSeek()");
    const std::string path = dir.Write("f.bin", "0123456789abcdef0123456789abcdef0123");
    // The data folder is fixed once the engine first needs it: point it at
    // this test's folder.
    FileIdRecord rec = NewRecord(path);
    ASSERT_EQ(e.StartZVEngine((dir / "data/KOVA/Varnix").c_str()), ZV_ENGINE_VERSION);
    const int32_t result = e.IdentifyFileEX(&rec);
    // A fault in this guarded step may be absorbed (ZV_OK) or surface as ZV_FAULT; either way it
    // must be logged.
    EXPECT_TRUE(result == ZV_OK || result == ZV_FAULT);
    EXPECT_NE(ReadAll(events).find("zvSeek() Exception raised: ["), std::string::npos);
    // The debug log is named after the id of this thread, the one that made the call, and sits
    // under the data folder passed to StartZVEngine.
    const std::string logName = dir / ("data/KOVA/Varnix/ZVDebug" + std::to_string(::gettid()) + ".log");
    const std::string line = ReadAll(logName);
    ASSERT_FALSE(line.empty()) << logName;
    EXPECT_NE(line.find(" ZVEnginew32.dll:zvSeek() Exception raised: ["), std::string::npos);
    // The log line's first non-space text must be the process id.
    EXPECT_EQ(line.find(std::to_string(::getpid())), line.find_first_not_of(' '));
    EXPECT_EQ(line.back(), '\n');
}

TEST(EngineApi, FaultsInTheCallItselfReturn25) {
    auto &e = Engine();
    TempDir dir;
    ScopedEnv log("VARNIX_EVENTLOG", dir / "events.log");
    const std::string path = dir.Write("f.bin", "0123456789");
    // Unlike zvSeek(), a fault in any of these steps of the call itself makes the whole call
    // return ZV_FAULT.
    for (const char *step : {"IdentifyFileUNIEX()", "Process Filename", "Get szPath", "zvOpenFile() Part C"}) {
        ScopedEnv fault("VARNIX_TEST_FAULT", step);
        FileIdRecord rec = NewRecord(path);
        EXPECT_EQ(e.IdentifyFileEX(&rec), ZV_FAULT) << step;
    }
    // The event log collects messages from all four iterations, and one step's message is checked
    // in it.
    EXPECT_NE(ReadAll(dir / "events.log").find("Get szPath Exception raised"), std::string::npos);
}

TEST(EngineApi, OlderCallForms) {
    auto &e = Engine();
    TempDir dir;
    int32_t format = -1, accuracy = -1, lastError = -1;
    char description[40], summary[256], extensions[128];
    // An empty path in the older call form gives 1 rather than a named result code.
    EXPECT_EQ(e.IdentifyFileEZ("", "", &format, description, summary, &accuracy, extensions, &lastError), 1);
    EXPECT_EQ(e.IdentifyFileEZ(dir.path().c_str(), "reserved", &format, description, summary, &accuracy,
                               extensions, &lastError), ZV_OK);
    EXPECT_EQ(format, ZV_FORMAT_DIRECTORY);
    EXPECT_EQ(accuracy, 3);
    EXPECT_STREQ(description, "Disk Directory");

    auto v1 = std::make_unique<FileIdRecordV1>();
    // The V1 record is zeroed first, so the copy below, capped at 1023 characters, always leaves a
    // terminator in szFile.
    std::memset(v1.get(), 0, sizeof *v1);
    const std::string path = dir.Write("a-rather-long-name.data", "abcdefgh");
    path.copy(v1->szFile, 1023);
    v1->nSummaryLength = 128;
    v1->cMetadata = 1;
    ASSERT_EQ(e.IdentifyFile(v1.get()), ZV_OK);
    EXPECT_STREQ(v1->szName, "a-rather-long-name");
    EXPECT_STREQ(v1->szExt, "data");
    EXPECT_EQ(v1->nFileSize, 8);
    // A state of 2 in the V1 record matches the read state the newer record reports after reading
    // a file.
    EXPECT_EQ(v1->bFileState, 2);
    EXPECT_EQ(v1->bHeaderBytes, 8);

    // A null or empty data folder yields 0 instead of the engine version.
    EXPECT_EQ(e.StartZVEngine(nullptr), 0);
    EXPECT_EQ(e.StartZVEngine(""), 0);
}

}  // namespace

namespace {

// Runs one identify call in a child process with its own settings file and
// returns that file's text after the child has exited (and so unloaded the
// engine).
std::string RegistryAfterChildCall(const TempDir &dir, const std::string &name, uint32_t access) {
    const std::string registry = dir / name;
    const pid_t child = ::fork();
    // The child ends with std::exit, which, unlike _exit, runs exit-time handlers, so the engine
    // unloads and writes its record before the parent reads the file.
    if (child == 0) {
        ::setenv("VARNIX_REGISTRY", registry.c_str(), 1);
        FileIdRecord rec = NewRecord(dir.path().string());
        rec.dwAccess = access;
        Engine().IdentifyFileEX(&rec);
        // A second call without the bit shows that one earlier call with
        // ZV_ACCESS_NO_VERSION_RECORD is enough to suppress the record for the rest of the
        // process.
        rec = NewRecord(dir.path().string());  // a later call without the bit
        Engine().IdentifyFileEX(&rec);
        std::exit(0);
    }
    // The file is read only after waitpid, once the child has exited and the unload write has
    // finished.
    int status = 0;
    ::waitpid(child, &status, 0);
    return ReadAll(registry);
}

TEST(EngineApi, VersionRecordIsWrittenAtUnloadUnlessSuppressed) {
    // Loads the engine in the parent before any fork, so each child starts with the library
    // already loaded.
    Engine();
    TempDir dir;
    EXPECT_NE(RegistryAfterChildCall(dir, "plain.reg", 0).find("\"Engine\"=dword:03260000"), std::string::npos);
    EXPECT_EQ(RegistryAfterChildCall(dir, "quiet.reg", ZV_ACCESS_NO_VERSION_RECORD).find("Engine"),
              std::string::npos);
}

}  // namespace
