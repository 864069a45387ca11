#include "engine/pipeline/identify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <cstdlib>
#include <memory>
#include <optional>

#include "engine/api/engine_settings.h"
#include "engine/io/xattr.h"
#include "engine/pipeline/guard.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/direnum.h"
#include "platform/utf.h"

namespace zv::engine {
namespace {

using zv::plat::CopyCut;
using zv::plat::FixedText;

std::atomic<bool> g_versionSuppressed{false};

constexpr std::string_view kUnreadable = "Unreadable file";
constexpr std::string_view kSpecialFile = "Not a regular file (not read)";

// A second thread may ask a test build to make the content stages slow, to
// prove that StopFile ends a running call promptly.
int g_testSlowStageMs = 0;

void TestSlowStage() {
    if (g_testSlowStageMs <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_testSlowStageMs);
    while (!StopRequested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::size_t BoundedWideLength(const char16_t *text, std::size_t max) {
    std::size_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

void ClearAnswer(FileIdRecord &rec, bool keepSize) {
    rec.szName[0] = rec.szExt[0] = rec.szShortName[0] = rec.szPath[0] = '\0';
    rec.nFormat = 0;
    rec.szDescription[0] = rec.szSummary[0] = '\0';
    rec.nAccuracy = 0;
    rec.dwAttributes = rec.dwCreated = rec.dwModified = rec.dwAccessed = 0;
    rec.dwChecksum = rec.dwHeaderBytes = rec.dwFileState = rec.dwLastError = rec.dwElapsed = 0;
    if (!keepSize) rec.dwFileSize = 0;
    std::memset(rec.NumberFields, 0, sizeof rec.NumberFields);
    std::memset(rec.TextFields, 0, sizeof rec.TextFields);
    if (rec.dwHashCodes > 1) {
        std::memset(rec.abSHA1, 0, sizeof rec.abSHA1);
        std::memset(rec.abMD5, 0, sizeof rec.abMD5);
        std::memset(rec.abMD4, 0, sizeof rec.abMD4);
        std::memset(rec.abCRC32, 0, sizeof rec.abCRC32);
    }
    if (rec.dwHashCodes & ZV_HASH_SHA256) std::memset(rec.abSHA256, 0, sizeof rec.abSHA256);
    if (rec.dwHashCodes & ZV_HASH_SHA384) std::memset(rec.abSHA384, 0, sizeof rec.abSHA384);
    if (rec.dwHashCodes & ZV_HASH_SHA512) std::memset(rec.abSHA512, 0, sizeof rec.abSHA512);
}

uint64_t SearchBudget(const FileIdRecord &rec, uint64_t size) {
    uint64_t budget;
    switch (rec.dwSearchDepth) {
    case 0:
    case 2: budget = size; break;
    case 1: budget = kFastBudget; break;
    default: budget = rec.dwSearchDepth; break;
    }
    return std::min(budget, size);
}

// The last component of a path (trailing slashes ignored).
std::string_view LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Splits a file name at its last "." when the extension has fewer than 16
// characters; otherwise the whole name stays in szName.
void SplitName(FileIdRecord &rec, std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && name.size() - dot - 1 < 16) {
        CopyCut(rec.szName, name.substr(0, dot));
        CopyCut(rec.szExt, name.substr(dot + 1));
    } else {
        CopyCut(rec.szName, name);
        rec.szExt[0] = '\0';
    }
}

// Linux keeps no 8.3 names: a name that already is a valid 8.3 name is its
// own short name, in upper case; any other name has none.
std::string ShortNameOf(std::string_view name) {
    constexpr std::string_view kAllowedPunct = "!#$%&'()-@^_`{}~";
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos)
        return {};
    if (dot != std::string_view::npos && ext.empty()) return {};
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            out.push_back('.');
        } else if (std::isalnum(u) && u < 0x80) {
            out.push_back(static_cast<char>(std::toupper(u)));
        } else if (kAllowedPunct.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            return {};
        }
    }
    return out;
}

// A path "file:name" names an extended attribute of file when no file of the
// whole name exists and file has the attribute name or user.name. A type tag
// after a further colon ("file:name:$DATA") is dropped. On success work.path
// becomes the file part, the attribute's value is read into memory, and the
// record gets the stream bit.
bool SplitStreamPath(ScanWork &work) {
    const std::string_view path(work.path);
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    auto colon = path.rfind(':');
    if (colon == std::string_view::npos || colon <= nameStart) return false;
    std::size_t streamEnd = path.size();
    if (colon + 1 < path.size() && path[colon + 1] == '$') {
        const auto before = path.rfind(':', colon - 1);
        if (before != std::string_view::npos && before > nameStart) {
            streamEnd = colon;
            colon = before;
        }
    }
    const std::string file(path.substr(0, colon));
    const std::string_view stream = path.substr(colon + 1, streamEnd - colon - 1);
    const auto attribute = io::ResolveAttributeName(file, stream);
    if (!attribute) return false;
    io::AttributeValue value = io::ReadAttributeValue(file, *attribute, io::kStreamImageLimit);
    work.streamName.assign(stream);
    work.streamAttribute = *attribute;
    work.streamValue = std::move(value.bytes);
    work.streamError = value.error;
    work.fileSize = value.size;
    work.path = file;
    work.rec.dwAttributes |= ZV_ATTR_STREAM;
    return true;
}

// The names of a stream: szName gets the file's whole name, ":" and the
// stream name without its extension; szExt the stream name's extension.
void AppendStreamName(FileIdRecord &rec, std::string_view stream) {
    std::string name(FixedText(rec.szName));
    if (rec.szExt[0] != '\0') name.append(".").append(FixedText(rec.szExt));
    name.append(":");
    const auto dot = stream.rfind('.');
    if (dot != std::string_view::npos && stream.size() - dot - 1 < 16) {
        name.append(stream.substr(0, dot));
        CopyCut(rec.szExt, stream.substr(dot + 1));
    } else {
        name.append(stream);
        rec.szExt[0] = '\0';
    }
    CopyCut(rec.szName, name);
}

// A. Resolves the path: the full path to look up goes into work.path, its
// narrow form (cut) into szFile.
int32_t ResolvePath(ScanWork &work, const char16_t *widePath, std::size_t wideLength) {
    FileIdRecord &rec = work.rec;
    std::size_t len = zv::plat::BoundedLength(rec.szFile);
    if (len > 0 && rec.szFile[len - 1] == ' ') rec.szFile[--len] = '\0';
    if (wideLength > 0) {
        work.widePath.assign(widePath, wideLength);
        work.path = zv::plat::PathFromUtf16(work.widePath);
        CopyCut(rec.szFile, work.path);
    } else {
        work.path.assign(rec.szFile, len);
    }
    return 0;
}

// A.4 and B: looks the path up and takes its facts. Returns 0, or 2 when the
// path names nothing.
int32_t TakeFacts(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    std::optional<zv::plat::FileFacts> facts;
    const int32_t found = Guarded("FindFirstW()", work.path, "IdentifyFileUNIEX()", int32_t{25}, [&] {
        int error = 0;
        facts = zv::plat::StatPath(work.path, &error);
        if (!facts && SplitStreamPath(work)) facts = zv::plat::StatPath(work.path, &error);
        if (!facts) {
            rec.dwLastError = static_cast<uint32_t>(error);
            return int32_t{2};
        }
        return int32_t{0};
    });
    if (found != 0) return found;

    const std::string_view name = LastComponent(work.path);
    const bool stream = work.NamesStream();
    if (!stream) {
        work.specialFile = facts->is_special;
        if (work.MetadataOn()) rec.dwAttributes |= facts->attributes;
        if (facts->is_dir) MarkIdentified(work, ZV_FORMAT_DIRECTORY, Accuracy::High, Origin::None, 0);
        work.fileSize = facts->size;
    }
    if (work.MetadataOn()) {
        rec.dwCreated = static_cast<uint32_t>(facts->created);
        rec.dwModified = static_cast<uint32_t>(facts->modified);
        rec.dwAccessed = static_cast<uint32_t>(facts->accessed);
    }
    // A stream's size is its value's, whether or not metadata is collected.
    if (work.MetadataOn() || stream) rec.dwFileSize = static_cast<uint32_t>(work.fileSize);

    const int32_t names = Guarded("Process Filename", work.path, "IdentifyFileUNIEX()", int32_t{25}, [&] {
        SplitName(rec, name);
        if (stream) AppendStreamName(rec, work.streamName);
        if (work.MetadataOn()) CopyCut(rec.szShortName, ShortNameOf(name));
        return int32_t{0};
    });
    if (names != 0) return names;

    return Guarded("Get szPath", work.path, "IdentifyFileUNIEX()", int32_t{25}, [&] {
        const std::string_view path(work.path);
        const auto slash = path.rfind('/');
        if (slash != std::string_view::npos) {
            CopyCut(rec.szPath, path.substr(0, slash));
        } else {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd)) CopyCut(rec.szPath, cwd);
        }
        return int32_t{0};
    });
}

// With an image only the names are made.
void ImageNames(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    const std::string_view path(work.path);
    SplitName(rec, LastComponent(path));
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) CopyCut(rec.szPath, path.substr(0, slash));
}

void MarkUnreadable(ScanWork &work, int error) {
    work.rec.dwLastError = static_cast<uint32_t>(error);
    work.rec.dwFileState = 0;
    CopyCut(work.rec.szSummary, kUnreadable);
}

// C.3: opens the file through the reader. Returns 25 on a fault, else 0.
int32_t OpenReader(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    if (work.specialFile) {
        // FIFOs block, devices never end: they are listed, never read.
        rec.dwFileState = 0;
        CopyCut(rec.szSummary, kSpecialFile);
        return 0;
    }
    if (work.NamesStream()) {
        // The attribute's value, read at look-up, is examined in memory.
        if (work.streamError != 0) {
            MarkUnreadable(work, work.streamError);
            return 0;
        }
        work.reader.path = FixedText(rec.szFile);
        io::zvOpenImage(work.reader, work.streamValue.data(), work.streamValue.size());
        rec.dwFileState = 2;
        rec.dwLastError = 0;
        return 0;
    }
    work.reader.path = work.path;
    const int result = io::zvOpenFile(work.reader, rec);
    if (result == 25) return 25;
    if (result == 0) rec.dwFileState = 2;
    if (work.reader.mode == io::ReaderMode::Ordinary && work.reader.fd < 0) {
        MarkUnreadable(work, work.reader.lastError);
        return 0;
    }
    if (work.reader.fd >= 0) {
        work.fileSize = work.reader.fileSize;
        rec.dwFileSize = static_cast<uint32_t>(work.fileSize);
    }
    rec.dwLastError = 0;
    return 0;
}

// D.3: the first read of up to 8192 bytes into the header buffer. Returns 25
// on a fault.
int32_t FirstRead(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    io::ZVFILE &reader = work.reader;
    std::size_t count = io::zvRead(work.header.data(), 1, work.header.size(), &reader);
    if (!work.ImageMode()) {
        if (count == 0 || (count < 32 && work.fileSize > 32)) {
            // Read again on a freshly opened descriptor.
            const int reopened = io::zvReopenForSecondRead(reader);
            if (reopened == 25) return 25;
            if (io::zvSeek(reader, 0, 0, rec, 0) == 25) return 25;
            count = io::zvRead(work.header.data(), 1, work.header.size(), &reader);
        } else {
            io::zvSeek(reader, 0, 0, rec, 0);
        }
    } else {
        io::zvSeek(reader, 0, 0, rec, 0);
    }
    work.headerCount = static_cast<uint32_t>(count);
    rec.dwHeaderBytes = work.headerCount;
    if (count == 0) {
        MarkUnreadable(work, work.ImageMode() ? 0 : reader.lastError);
        io::zvCloseFile(reader);
        return 0;
    }
    reader.cache = work.header.data();
    reader.cacheLength = work.headerCount;
    for (std::size_t i = count; i < 32; ++i) work.header[i] = 0;
    return 0;
}

bool ReaderOpen(const ScanWork &work) {
    return work.ImageMode() || (work.rec.dwFileState > 0 && work.reader.mode != io::ReaderMode::Closed);
}

// E: the content stages, in their fixed order.
void ContentStages(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    std::memcpy(rec.abHeader, work.header.data(), std::min<std::size_t>(32, work.headerCount));
    TestSlowStage();
    if (StopRequested()) return;
    if (work.Stage(ZV_STAGE_ST1 | ZV_STAGE_ST2)) PatternPass(work);
    if (StopRequested()) return;
    if (!work.identified && work.Stage(ZV_STAGE_ST3)) ByteValueDistribution(work);
    if (StopRequested()) return;
    if (rec.dwHashCodes != 0) ComputeFileDigests(work);
    if (StopRequested()) return;
    if (!work.identified && work.Stage(ZV_STAGE_ST5)) {
        HashStage(work, HashPass::Primary);
    } else if (work.identified && work.Stage(ZV_STAGE_ST7)) {
        const bool wasIdentified = work.identified;
        HashStage(work, HashPass::LegalSecondary);
        work.identified = wasIdentified;
    }
    if (StopRequested()) return;
    if (work.identified && work.Stage(ZV_STAGE_ST8) && work.fileSize > 3) FloatingHeaders(work);
}

int32_t RunPipeline(ScanWork &work, const char16_t *widePath, std::size_t wideLength) {
    FileIdRecord &rec = work.rec;
    // A. path
    if (!StopRequested()) {
        ResolvePath(work, widePath, wideLength);
        if (!work.ImageMode()) {
            const int32_t facts = TakeFacts(work);
            if (facts != 0) return facts;
        } else {
            ImageNames(work);
        }
    }
    // C. streams, opening, owner
    if (work.ImageMode() || work.identified) rec.dwFileState = 0;
    if (!work.ImageMode() && !work.NamesStream() && (rec.dwMetadata & ZV_META_STREAMS)) {
        const int32_t streams = Guarded("Get Stream Names", work.path, "IdentifyFileUNIEX()", int32_t{25}, [&] {
            ReadStreamNames(work);
            return int32_t{0};
        });
        if (streams != 0) return streams;
    }
    if (!StopRequested() && !work.identified && !work.ImageMode()) {
        if (work.fileSize == 0 && !work.specialFile && work.streamError == 0) {
            // An empty file needs no opening.
            MarkIdentified(work, ZV_FORMAT_EMPTY, Accuracy::High, Origin::None, 0);
        } else if (OpenReader(work) == 25) {
            io::zvCloseFile(work.reader);
            return 25;
        }
    }
    work.budget = SearchBudget(rec, work.fileSize);
    if (!work.ImageMode() && (rec.dwMetadata & ZV_META_OWNER) &&
        (work.reader.fd >= 0 || (work.NamesStream() && rec.dwFileState > 0))) {
        const int32_t owner = Guarded("Get NTFS Owner", work.path, "IdentifyFileUNIEX()", int32_t{25}, [&] {
            ReadOwner(work);
            return int32_t{0};
        });
        if (owner != 0) {
            io::zvCloseFile(work.reader);
            return owner;
        }
    }

    // D. first read
    if (!StopRequested() && !work.identified && ReaderOpen(work)) {
        if (work.fileSize == 0) {
            MarkIdentified(work, ZV_FORMAT_EMPTY, Accuracy::High, Origin::None, 0);
        }
        if (!work.identified && work.Stage(ZV_STAGE_ST0)) HashStage(work, HashPass::LegalPrimary);
        if (!work.identified && FirstRead(work) == 25) {
            io::zvCloseFile(work.reader);
            return 25;
        }
        YieldProcessor();
    }

    // E. content stages
    if (!StopRequested() && !work.identified && ReaderOpen(work) && work.fileSize > 3)
        ContentStages(work);

    // F. late stages
    if (!StopRequested() && !work.identified && ReaderOpen(work) && work.fileSize > 3 &&
        work.Stage(ZV_STAGE_ST9) && !PatternTableEmpty())
        FuzzyPatterns(work);
    // Digests asked for and not computed yet: files too small for the content
    // stages, the empty file, and files that a hash database identified first.
    if (!StopRequested() && rec.dwHashCodes != 0) ComputeFileDigests(work);
    if (io::zvCloseFile(work.reader) == 25) return 25;
    if (!StopRequested() && !work.identified && work.Stage(ZV_STAGE_ST6)) ExtensionMatch(work);
    return 0;
}

}  // namespace

uint32_t ExpandStagePreset(uint32_t stages) { return settings::ExpandStagePreset(stages); }

bool VersionRecordSuppressed() { return g_versionSuppressed.load(); }

int32_t Identify(FileIdRecord *recPtr, const char16_t *widePath, const void *imagePtr) {
    if (recPtr == nullptr) return ZV_BAD_ARGUMENT;
    FileIdRecord &rec = *recPtr;
    rec.szFile[sizeof rec.szFile - 1] = '\0';
    const std::size_t wideLength = widePath ? BoundedWideLength(widePath, kWidePathMax) : 0;
    // A wide path too long for the engine's path buffer would be looked up
    // cut, i.e. as another path: refuse it whatever szFile holds.
    if (wideLength >= kWidePathMax) return ZV_BAD_ARGUMENT;

    const auto *image = static_cast<const uint8_t *>(imagePtr);
    // An image that starts C2 10 00 is a marker for "no image".
    if (image && rec.dwFileSize >= 3 && image[0] == 0xC2 && image[1] == 0x10 && image[2] == 0x00)
        image = nullptr;
    if (rec.dwAccess & ZV_ACCESS_NO_VERSION_RECORD) g_versionSuppressed = true;

    const auto start = std::chrono::steady_clock::now();
    ClearStop();
    RefreshFaultInjection();
    {
        const char *slow = std::getenv("VARNIX_TEST_SLOW_STAGE_MS");
        g_testSlowStageMs = slow ? std::atoi(slow) : 0;
    }

    rec.dwStages = ExpandStagePreset(rec.dwStages);
    ClearAnswer(rec, image != nullptr);

    auto work = std::make_unique<ScanWork>(rec);
    work->image = image;
    if (image) {
        work->fileSize = rec.dwFileSize;
        io::zvOpenImage(work->reader, image, rec.dwFileSize);
    }

    int32_t result = Guarded("IdentifyFileUNIEX()", rec.szFile, "BuildHashList()", int32_t{ZV_FAULT}, [] {
        BuildHashListOnce();
        return int32_t{0};
    });
    if (result == ZV_FAULT) return result;
    result = Guarded("IdentifyFileUNIEX()", rec.szFile, "", int32_t{ZV_FAULT}, [&] {
        return RunPipeline(*work, widePath, wideLength);
    });
    if (result != 0) {
        if (result == ZV_NOT_FOUND || result == ZV_FAULT) {
            if (result == ZV_FAULT) io::zvCloseFile(work->reader);
            return result;
        }
    }

    if (!work->identified) {
        rec.nFormat = 0;
        rec.nAccuracy = 0;
    }
    if (work->MetadataOn() || image) CopyCut(rec.szDescription, FormatName(rec.nFormat));
    if (!StopRequested() && rec.dwSearchDepth == 1 && rec.nFormat == ZV_FORMAT_DIRECTORY &&
        rec.szName[0] != '.' && (rec.dwScanDir & 1)) {
        result = Guarded("Scan Dir", rec.szFile, "IdentifyFileUNIEX()", int32_t{ZV_FAULT}, [&] {
            FolderTotals(*work);
            return int32_t{0};
        });
        if (result != 0) return result;
    }
    if (work->MetadataOn() && !StopRequested() && FixedText(rec.szSummary) != kUnreadable &&
        FixedText(rec.szSummary) != kSpecialFile)
        FormatNumberSummary(rec);
    rec.dwElapsed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    return ZV_OK;
}

}  // namespace zv::engine
