// zvid: a small client of the engine. It loads libzvengine.so at run time,
// the way every client does, and prints the engine's answer for each path
// given; a folder is listed entry by entry.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "platform/direnum.h"
#include "platform/dynlib.h"
#include "platform/libnames.h"
#include "platform/utf.h"

namespace {

// The two engine entry points, resolved by name from the loaded library; main sets both before
// PrintAnswer is ever called.
struct Engine {
    PFN_IdentifyFileUNIEX identify = nullptr;
    PFN_GetDescriptionEXP describe = nullptr;
};

// Why an identify call gave no answer, in words.
std::string ResultText(int32_t result, uint32_t lastError) {
    // For ZV_NOT_FOUND the record's dwLastError holds a system error number, shown here as the C
    // library's text for it.
    switch (result) {
    case ZV_NOT_FOUND:
        return std::string("not found (") + std::strerror(static_cast<int>(lastError)) + ")";
    case ZV_BAD_ARGUMENT: return "the engine refused the path (result 22)";
    case ZV_FAULT: return "an internal fault was caught and reported (result 25)";
    default: return "result " + std::to_string(result);
    }
}

// Prints one answer line; false (and a message on stderr) when the engine
// gave no answer for the path.
bool PrintAnswer(const Engine &engine, FileIdRecord &rec, const std::string &path) {
    // One record is reused for every path, so it is zeroed first; the fields set after this line
    // form the request.
    std::memset(&rec, 0, sizeof rec);
    zv::plat::CopyCut(rec.szFile, path);
    rec.dwStages = 1;  // every content stage and the extension
    rec.dwMetadata = ZV_META_COLLECT;
    rec.dwSearchDepth = 1;
    rec.dwSummaryLength = 255;
    const std::u16string wide = zv::plat::PathToUtf16(path);
    // The engine gets the path as UTF-16 text, while szFile keeps the narrow form copied in above.
    const int32_t result = engine.identify(&rec, wide.c_str(), nullptr);
    const std::string shown = zv::plat::ToDisplayText(path);
    if (result != ZV_OK) {
        // stdout is flushed before writing to stderr so that, on a shared terminal, the error
        // shows after the rows already printed.
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: %s: %s\n", shown.c_str(), ResultText(result, rec.dwLastError).c_str());
        return false;
    }
    FormatDescription desc{};
    engine.describe(&desc, rec.nFormat, 0);
    std::string exts;
    // Empty extension slots are skipped and the rest are joined with commas, so a format with two
    // extensions shows as "a,b".
    for (const auto &e : desc.Extensions) {
        const auto text = zv::plat::FixedText(e.szExt);
        if (text.empty()) continue;
        if (!exts.empty()) exts += ',';
        exts += text;
    }
    // The widths match the heading printed in main, so answers line up under their titles.
    std::printf("%-40s %5d %d  %-39s %-12s %s\n", shown.c_str(), rec.nFormat, rec.nAccuracy,
                zv::plat::ToDisplayText(zv::plat::FixedText(rec.szDescription)).c_str(), exts.c_str(),
                zv::plat::ToDisplayText(zv::plat::FixedText(rec.szSummary)).c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    auto library = zv::plat::DynamicLibrary::OpenBesideProgram(zv::libnames::kEngine, error);
    if (!library) {
        std::fprintf(stderr, "ERROR: %s\n", error.c_str());
        return 1;
    }
    Engine engine;
    engine.identify = library->Function<std::remove_pointer_t<PFN_IdentifyFileUNIEX>>("IdentifyFileUNIEX", error);
    // describe is only looked up when identify was found, so error keeps the message of whichever
    // lookup failed first.
    if (engine.identify) engine.describe =
        library->Function<std::remove_pointer_t<PFN_GetDescriptionEXP>>("GetDescriptionEXP", error);
    if (!engine.identify || !engine.describe) {
        std::fprintf(stderr, "ERROR: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
    // With no arguments the current folder is listed.
    if (paths.empty()) paths.emplace_back(".");

    auto rec = std::make_unique<FileIdRecord>();
    std::printf("%-40s %5s %s  %-39s %-12s %s\n", "File", "Fmt#", "A", "Description", "Extensions", "Summary");
    int status = 0;
    for (const auto &path : paths) {
        // A path that cannot be examined is handed to the engine as a file, so its failure is
        // reported through PrintAnswer.
        const auto facts = zv::plat::StatPath(path);
        if (facts && facts->is_dir) {
            int code = 0;
            const auto entries = zv::plat::ReadDirectory(path, &code);
            if (!entries) {
                std::fflush(stdout);
                std::fprintf(stderr, "ERROR: cannot read folder %s: %s\n",
                             zv::plat::ToDisplayText(path).c_str(), std::strerror(code));
                status = 1;
                continue;
            }
            // Avoids a doubled slash when the folder was given with one; a folder's entries are
            // listed one level deep, not recursively.
            const std::string prefix = path.back() == '/' ? path : path + "/";
            for (const auto &entry : *entries)
                if (!PrintAnswer(engine, *rec, prefix + entry.name)) status = 1;
        } else if (!PrintAnswer(engine, *rec, path)) {
            status = 1;
        }
    }
    // 1 when any path or folder failed, else 0.
    return status;
}
