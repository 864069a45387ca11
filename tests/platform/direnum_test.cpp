/*
 * Tests the mapping from file mode and name to attribute bits, then ReadDirectory and StatPath on
 * a temporary folder. The folder holds files, links, a FIFO and possibly a socket. AttributesFor
 * is checked with hand-built stat records. The listing test compares each entry by name with an
 * expected table, including sizes, times and kind flags. Further tests cover folders that cannot
 * be opened or searched, and single paths including "/" and /dev/null.
 */
#include "platform/direnum.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zv::plat;
using zv::plat::testing::TempDir;
using zv::plat::testing::WriteFile;

namespace {

void SetTimes(const std::string &path, std::time_t accessed, std::time_t modified) {
    // Sets whole seconds only. AT_SYMLINK_NOFOLLOW changes a link itself rather than its target.
    const timespec times[2] = {{accessed, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool MakeSocket(const std::string &path) {
    sockaddr_un addr {};
    // A path too long for sun_path cannot be bound; the caller then expects one entry fewer.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    // No terminator is copied, but addr was zero-filled and the size check leaves at least one
    // zero byte after the name.
    path.copy(addr.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

}  // namespace

TEST(DirEnum, AttributeBits) {
    struct Case {
        mode_t mode;
        const char *name;
        std::uint32_t attributes;
    };
    const Case cases[] = {
        {S_IFREG | 0644, "a.txt", 0},
        {S_IFREG | 0444, "a.txt", kAttrReadOnly},
        {S_IFREG | 0466, "a.txt", kAttrReadOnly},  // only the owner's permission counts
        {S_IFREG | 0600, ".bashrc", kAttrHidden},
        {S_IFDIR | 0755, "sub", kAttrDirectory},
        {S_IFDIR | 0555, ".git", kAttrDirectory | kAttrReadOnly | kAttrHidden},
        {S_IFDIR | 0755, ".", kAttrDirectory},
        {S_IFDIR | 0755, "..", kAttrDirectory},
        {S_IFIFO | 0644, "pipe", kAttrSystem},
        {S_IFCHR | 0666, "null", kAttrSystem},
        {S_IFSOCK | 0755, ".sock", kAttrSystem | kAttrHidden},
        {S_IFLNK | 0777, "link", kAttrSystem},
    };
    for (const auto &c : cases) {
        struct stat st {};
        st.st_mode = c.mode;
        // The mode is printed in octal so the failure message reads like a permission value.
        EXPECT_EQ(AttributesFor(st, c.name), c.attributes) << c.name << " " << std::oct << c.mode;
    }
}

TEST(DirEnum, EntriesOfEveryKind) {
    TempDir dir;
    WriteFile(dir / "data.bin", "12345");
    // Access and modify times differ, so swapping them in the facts would be caught.
    SetTimes(dir / "data.bin", 1100000000, 1000000000);
    WriteFile(dir / ".hidden", "");
    WriteFile(dir / "locked.txt", "x");
    ::chmod((dir / "locked.txt").c_str(), 0444);
    ::mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(::symlink("data.bin", (dir / "link-file").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (dir / "link-dir").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const bool have_socket = MakeSocket(dir / "sock");
    WriteFile(dir / "caf\xE9-latin1", "");  // a name that is not UTF-8 stays as it is
    // Set last, after every entry is created, so the access-time check below sees only what the
    // listing itself did.
    SetTimes(dir.path(), 1100000000, 1000000000);

    int error = -1;
    const auto entries = ReadDirectory(dir.path(), &error);
    ASSERT_TRUE(entries) << error;
    EXPECT_EQ(error, 0);
    struct stat folder {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_atim.tv_sec, 1100000000);  // listing leaves the folder's access time
    std::map<std::string, FileFacts> by_name;
    for (const auto &e : *entries) by_name[e.name] = e;
    EXPECT_EQ(by_name.size(), entries->size());
    // Nine fixed entries, plus the socket when one could be made.
    EXPECT_EQ(entries->size(), have_socket ? 10u : 9u);

    struct Expect {
        const char *name;
        std::uint32_t attributes;
        bool dir, regular, symlink, special;
        std::uint64_t size;
    };
    const Expect expected[] = {
        {"data.bin", 0, false, true, false, false, 5},
        {".hidden", kAttrHidden, false, true, false, false, 0},
        {"locked.txt", kAttrReadOnly, false, true, false, false, 1},
        {"sub", kAttrDirectory, true, false, false, false, 0},
        {"link-file", 0, false, true, true, false, 5},           // described by its target
        {"link-dir", kAttrDirectory, true, false, true, false, 0},
        {"dangling", kAttrSystem, false, false, true, false, 7},  // the link itself
        {"fifo", kAttrSystem, false, false, false, true, 0},
        {"caf\xE9-latin1", 0, false, true, false, false, 0},
    };
    for (const auto &x : expected) {
        ASSERT_TRUE(by_name.count(x.name)) << x.name;
        const FileFacts &f = by_name[x.name];
        EXPECT_EQ(f.attributes, x.attributes) << x.name;
        EXPECT_EQ(f.is_dir, x.dir) << x.name;
        EXPECT_EQ(f.is_regular, x.regular) << x.name;
        EXPECT_EQ(f.is_symlink, x.symlink) << x.name;
        EXPECT_EQ(f.is_special, x.special) << x.name;
        EXPECT_EQ(f.size, x.size) << x.name;
    }
    if (have_socket) {
        EXPECT_TRUE(by_name["sock"].is_special);
        EXPECT_EQ(by_name["sock"].attributes, kAttrSystem);
    }
    EXPECT_TRUE(by_name["sub"].EnterAsFolder());
    // Both "sub" and "link-dir" have is_dir set, but only the real folder may be entered.
    EXPECT_FALSE(by_name["link-dir"].EnterAsFolder());

    const FileFacts &data = by_name["data.bin"];
    EXPECT_EQ(data.modified, 1000000000);
    EXPECT_EQ(data.accessed, 1100000000);
    const std::int64_t now = std::time(nullptr);
    // Accepts 0, or a creation time from an hour before now up to a minute after.
    EXPECT_TRUE(data.created == 0 || (data.created > now - 3600 && data.created <= now + 60)) << data.created;
}

TEST(DirEnum, FoldersThatCannotBeRead) {
    TempDir dir;
    WriteFile(dir / "file", "");
    int error = 0;
    EXPECT_FALSE(ReadDirectory(dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(ReadDirectory(dir / "file", &error));
    EXPECT_EQ(error, ENOTDIR);


    // Listable but not searchable: names are known, facts are not. Root is
    // not bound by permissions, so it looks as nobody, in a child process.
    ::mkdir((dir / "closed").c_str(), 0755);
    WriteFile(dir / "closed/inner.txt", "abc");
    ::chmod((dir / "closed").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);
    auto check = [&] {
        const auto entries = ReadDirectory(dir / "closed");
        // The listing supplies the name, yet size stays 0 because the entry cannot be stat'ed,
        // while is_regular is still expected.
        return entries && entries->size() == 1 && (*entries)[0].name == "inner.txt" &&
               (*entries)[0].size == 0 && (*entries)[0].is_regular;
    };
    if (::geteuid() == 0) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Exit 2 means privileges could not be dropped and leads to a skip; exit 1 means the check
        // itself failed.
        if (pid == 0) ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? (check() ? 0 : 1) : 2);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop privileges";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(check());
    }
    ::chmod((dir / "closed").c_str(), 0755);
}

TEST(DirEnum, StatPathOfSinglePaths) {
    TempDir dir;
    WriteFile(dir / ".notes.txt", "hello");
    const auto file = StatPath(dir / ".notes.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, ".notes.txt");
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(file->attributes, kAttrHidden);
    EXPECT_TRUE(file->is_regular);

    // A trailing slash still yields the last component as the name.
    const auto folder = StatPath(dir.path() + "/");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_dir);
    EXPECT_EQ(folder->name, dir.path().substr(dir.path().rfind('/') + 1));

    const auto root = StatPath("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "/");
    EXPECT_EQ(root->attributes & kAttrDirectory, kAttrDirectory);

    const auto null = StatPath("/dev/null");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->is_special);
    EXPECT_EQ(null->attributes & kAttrSystem, kAttrSystem);

    int error = 0;
    EXPECT_FALSE(StatPath(dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);
    // An empty path must fail too; the error value is not checked here.
    EXPECT_FALSE(StatPath("", &error));
}
