// Feeds arbitrary bytes through IdentifyFileUNIEX as an image in memory, with
// every stage, every digest and every kind of metadata switched on, then
// checks what must hold for any input:
// - the call succeeds and every text of the answer is terminated inside its
//   field;
// - the verdict (format and accuracy) is the same with metadata off.
// Memory faults are found by the sanitizers the target is built with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/api/zvengine.h"

namespace {

template <std::size_t N>
bool Terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_identify: %s\n", what);
    std::abort();
}

void Identify(FileIdRecord &rec, const std::vector<uint8_t> &image, uint32_t metadata) {
    std::memset(&rec, 0, sizeof rec);
    std::strcpy(rec.szFile, "/fuzz/input.bin");
    rec.dwStages = 0x7FE;  // every stage but the preset bit
    rec.dwHashCodes = 0xFF;
    rec.dwMetadata = metadata;
    rec.dwSummaryLength = 255;
    rec.dwReplaceCRLF = 1;
    rec.dwFileSize = static_cast<uint32_t>(image.size());
    // An empty input is still an image: never pass a null pointer for it.
    static const uint8_t kNothing = 0;
    if (IdentifyFileUNIEX(&rec, nullptr, image.empty() ? &kNothing : image.data()) != ZV_OK)
        Fail("the call failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // An image that begins C2 10 00 tells the engine "no image": it would look
    // the path up on disk instead.
    if (size >= 3 && data[0] == 0xC2 && data[1] == 0x10 && data[2] == 0x00) return 0;
    // The engine takes the image's length from dwFileSize: keep a copy of
    // exactly that many bytes so that any read past it is caught.
    const std::vector<uint8_t> image(data, data + size);
    auto on = std::make_unique<FileIdRecord>();
    auto off = std::make_unique<FileIdRecord>();
    Identify(*on, image, ZV_META_COLLECT | ZV_META_UNICODE | ZV_META_STREAMS | ZV_META_OWNER);
    Identify(*off, image, 0);

    if (!Terminated(on->szSummary) || !Terminated(on->szDescription) || !Terminated(on->szName) ||
        !Terminated(on->szExt) || !Terminated(on->szPath))
        Fail("a text of the answer is not terminated");
    for (const ZvTextField &field : on->TextFields)
        if (!Terminated(field.szText)) Fail("a text field is not terminated");
    if (on->nFormat < 0 || on->nFormat >= ZV_FORMAT_COUNT) Fail("format number out of range");
    if (on->nFormat != off->nFormat || on->nAccuracy != off->nAccuracy)
        Fail("the verdict depends on whether metadata was requested");
    return 0;
}
