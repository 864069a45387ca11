// The working storage of one identify call, shared by the stages and the
// interpreters. It lives from the start of the call to its return.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "engine/io/zvfile.h"

namespace zv::engine {

// Which stage proposed the current candidate.
enum class Origin : int32_t {
    None = 0,
    Pattern = 1,          // header or inter-file pattern
    Distribution = 2,     // byte value distribution pattern, or the volume rule
    Extension = 3,
    HashDatabase = 4,
    HeaderlessClass = 5,  // byte value distribution class of headerless data
    Fuzzy = 6,
};

enum class Accuracy : int32_t { None = 0, Low = 1, Medium = 2, High = 3 };

inline constexpr std::size_t kTriedMax = 100;
inline constexpr std::size_t kHeaderBufferSize = 8192;
// Number slots whose values carry the hidden stage marks while their kinds
// stay 0.
inline constexpr int kOriginMarkSlot = 22;
inline constexpr int kStageMarkSlot = 23;

struct ScanWork {
    explicit ScanWork(FileIdRecord &r) : rec(r) {}
    ScanWork(const ScanWork &) = delete;
    ScanWork &operator=(const ScanWork &) = delete;

    FileIdRecord &rec;
    io::ZVFILE reader;
    std::array<uint8_t, kHeaderBufferSize> header{};
    uint32_t headerCount = 0;
    const uint8_t *image = nullptr;   // the caller's image, or none
    bool identified = false;
    bool specialFile = false;         // FIFO, device or socket: listed, never read
    std::string path;                 // the full path that is looked up
    std::u16string widePath;          // the caller's wide path as given
    uint64_t fileSize = 0;            // 64-bit size of the file or image
    // A path "file:name" that names an extended attribute of file: the name
    // as the path gives it, the attribute it resolved to, and its value,
    // examined as an image in memory. path then holds the file part.
    std::string streamName;
    std::string streamAttribute;
    std::vector<uint8_t> streamValue;
    int streamError = 0;              // errno when the value could not be read

    // Shared with the stages and the interpreters.
    int32_t patternIndex = -1;        // the pattern record under test
    int32_t variant = 0;
    Origin origin = Origin::None;
    int32_t mark = 0;
    std::array<int32_t, kTriedMax> tried{};
    std::size_t triedCount = 0;
    uint64_t budget = 0;              // bytes that whole-file scans may cover
    uint32_t digestsDone = 0;
    // A hash database match with metadata: the entry's platform bits and
    // the extension of the listed file.
    uint32_t hashPlatforms = 0;
    std::string hashExtension;

    bool ImageMode() const { return image != nullptr; }
    bool NamesStream() const { return !streamAttribute.empty(); }
    bool Stage(uint32_t bit) const { return (rec.dwStages & bit) != 0; }
    bool MetadataOn() const { return (rec.dwMetadata & ZV_META_COLLECT) != 0; }
};

// Sets the identified format and accuracy and the hidden stage marks.
void MarkIdentified(ScanWork &work, int32_t format, Accuracy accuracy, Origin origin, int32_t mark);

// Hands a candidate to the interpreters. On acceptance the file counts as
// identified (with the marks); on refusal nFormat goes back to 0 so that the
// proposing stage can try its next candidate.
bool Propose(ScanWork &work, int32_t format, Accuracy accuracy, Origin origin, int32_t mark);

// Adds a format to the tried-format list (ignored when the list is full).
void NoteTried(ScanWork &work, int32_t format);
bool WasTried(const ScanWork &work, int32_t format);

}  // namespace zv::engine
