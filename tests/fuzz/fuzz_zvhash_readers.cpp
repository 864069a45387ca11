// Feeds arbitrary bytes to the hash set converter's input readers, as a
// damaged or hostile hash set would reach them. The first byte picks the
// reader; the rest is the file, written to a scratch file because the
// readers work on descriptors and paths as the converter gives them:
//   0  NSRL RDS file list, against a fixed product list
//   1  NSRL RDS product list, then every product code it named looked up
//   2  MD5 list (and its title)
//   3  HashKeeper hash file (and the same bytes as a description)
//   4  NSRL RDSv3 SQLite set: products and files
// Whatever the reader, the form recognition reads the same bytes. Checks for
// any input: a reader that gives up names the reason; every entry it hands
// on carries a digest and was counted as read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/hashing/hash_database.h"
#include "tools/zvhash/forms.h"
#include "tools/zvhash/products.h"
#include "tools/zvhash/readers.h"
#include "tools/zvhash/report.h"

namespace {

using namespace zv::zvhash;
using zv::hashdb::HashDbEntry;

void Fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz_zvhash_readers: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string ScratchFolder() {
    const char *shm = "/dev/shm/";
    return ::access(shm, W_OK) == 0 ? shm : "/tmp/";
}

// The scratch file that holds the input: made once, rewritten for each input.
struct Scratch {
    std::string folder = ScratchFolder();
    std::string path = folder + "varnix-fuzz-zvhash-" + std::to_string(::getpid()) + ".set";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::FILE *null = std::fopen("/dev/null", "w");
    ~Scratch() {
        ::close(fd);
        ::unlink(path.c_str());
    }
    void Hold(const uint8_t *data, std::size_t size) {
        if (fd < 0 || ::ftruncate(fd, 0) != 0) Fail("cannot use the scratch file", path);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) Fail("cannot write the scratch file", path);
            done += static_cast<std::size_t>(n);
        }
    }
};

// The product list the file lists are read against.
constexpr const char kProducts[] =
    "\"ProductCode\",\"ProductName\",\"ProductVersion\",\"OpSystemCode\",\"MfgCode\",\"Language\",\"ApplicationType\"\r\n"
    "1,\"Office\",\"97\",\"WIN\",\"Microsoft Corporation\",\"English\",\"Office\"\r\n"
    "2,\"Toolkit\",\"2.1\",\"Linux\",\"Maker\",\"English\",\"Hacker Tool\"\r\n"
    "3,\"Viewer\",\"\",\"MacOSX\",\"Apple\",\"French\",\"Graphics\"\r\n";

ProductStore &FixedProducts(Scratch &scratch, Diagnostics &diagnostics) {
    static ProductStore store = [&] {
        auto made = ProductStore::Create(scratch.folder);
        if (!made) Fail("cannot make a product store");
        scratch.Hold(reinterpret_cast<const uint8_t *>(kProducts), sizeof kProducts - 1);
        std::string error;
        if (!ReadNsrlProducts(scratch.path, *made, diagnostics, error)) Fail("the fixed products do not read:", error);
        return std::move(*made);
    }();
    return store;
}

// The store that fuzzed product lists are read into. Shared by every input:
// a store is a large table, and making one per input would slow the target
// tenfold. Earlier inputs only add product records to it.
ProductStore &ScratchProducts(Scratch &scratch) {
    static ProductStore store = [&] {
        auto made = ProductStore::Create(scratch.folder);
        if (!made) Fail("cannot make a product store");
        return std::move(*made);
    }();
    return store;
}

bool HasDigest(const HashDbEntry &e) {
    return (e.dwPresence & (zv::hashdb::kHasSha1 | zv::hashdb::kHasMd5 | zv::hashdb::kHasCrc32)) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    static Scratch scratch;
    Diagnostics diagnostics(scratch.null, scratch.null);
    Progress progress(scratch.null, false);
    ProductStore &fixed = FixedProducts(scratch, diagnostics);

    const uint8_t reader = data[0] % 5;
    const std::span<const uint8_t> file(data + 1, size - 1);
    (void)RecognizeForm(file.first(std::min(file.size(), kRecognitionBytes)));
    scratch.Hold(file.data(), file.size());

    uint64_t entries = 0;
    ReadTarget target{diagnostics, progress, [&](const HashDbEntry &e) {
                          if (!HasDigest(e)) Fail("an entry without any digest");
                          ++entries;
                          return true;
                      }};
    std::string error;
    bool ok = true;
    switch (reader) {
    case 0:
        ok = ReadNsrlFileList(scratch.path, scratch.fd, fixed, target, error);
        break;
    case 1: {
        ProductStore &store = ScratchProducts(scratch);
        ok = ReadNsrlProducts(scratch.path, store, diagnostics, error);
        for (uint32_t code : {0u, 1u, 2u, 65536u, 65537u, 4294967295u}) (void)store.Find(code);
        break;
    }
    case 2:
        (void)Md5ListTitle(scratch.fd);
        ok = ReadMd5List(scratch.path, scratch.fd, target, error);
        break;
    case 3:
        (void)ReadHashKeeperDescription(scratch.path);
        ok = ReadHashKeeperHash(scratch.path, scratch.fd, 7, target, error);
        break;
    case 4: {
        auto set = NsrlSqlite::Open(scratch.path, error);
        if (!set) {
            if (error.empty()) Fail("an SQLite set refused without a reason");
            return 0;
        }
        ProductStore &store = ScratchProducts(scratch);
        ok = set->ReadProducts(store, diagnostics, error) && set->ReadFiles(store, target, error);
        break;
    }
    }
    if (!ok && error.empty()) Fail("a reader failed without a reason");
    if (entries > progress.read()) Fail("more entries handed on than rows counted as read");
    return 0;
}
