/*
 * Converts a published hash set into Varnix hash database parts. RunConverter prints the banner,
 * parses the options, and either shows usage or hands the options to a Run. Run::Execute works in
 * stages: Recognise opens the input, classifies its first bytes and picks the output;
 * ReadCompanions loads product lists or HashKeeper descriptions and settles the title. Execute
 * then feeds every entry through an external sorter, deduplicates while draining it into
 * DatabaseOutput, commits the parts and prints the report. The stages share their findings through
 * the Plan member, and each stage stops the run at its first error by returning an exit code.
 */
#include "tools/zvhash/converter.h"

#include <sys/stat.h>

#include <cinttypes>
#include <optional>

#include "platform/utf.h"
#include "tools/zvhash/database_output.h"
#include "tools/zvhash/forms.h"
#include "tools/zvhash/options.h"
#include "tools/zvhash/readers.h"
#include "tools/zvhash/report.h"

namespace zv::zvhash {

using hashdb::HashDbEntry;

namespace {

// Limit applied to both the input and the output path; the error messages quote the same number.
constexpr std::size_t kMaxPath = 4095;

// Every path or title printed in a message passes through here before it is shown.
std::string Shown(std::string_view text) { return zv::plat::ToDisplayText(text); }

void PrintBanner(std::FILE *out) {
    std::fprintf(out, "\nVarnix Hash Processor    version %s\n", kVersion);
    std::fputs("Copyright (C) KOVA. Turns published hash sets into Varnix hash databases.\n\n", out);
}

// "<prefix> MM/DD/YY: <input file name cut to 30 bytes>".
std::string DefaultTitle(std::string_view prefix, const std::string &input) {
    // Example: prefix "HashKeeper Database" gives "HashKeeper Database MM/DD/YY: " followed by at
    // most 30 bytes of the file name, and the whole title is then cut to 63 bytes.
    const auto date = hashdb::HeaderDate(std::time(nullptr));
    std::string title(prefix);
    title += ' ';
    title.append(date.data(), date.size());
    title += ": ";
    title += CutText(FileNameOf(input), 30);
    return std::string(CutText(title, 63));
}

// Compares device and inode, so a different spelling of the same path or a hard link is caught. If
// either stat fails, for example because the output does not exist yet, the result is false.
bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Everything a run learns before it converts.
struct Plan {
    // Stays a good match unless a HashKeeper description marks the set as notable.
    InputForm form = InputForm::Unknown;
    std::string input;        // the file the entries come from
    std::string output;
    std::string title;
    int32_t classification = hashdb::kFormatGoodMatch;
    uint32_t presence = hashdb::kHasMd5;
    // Replaced when a HashKeeper description input switches the entries to its .hsh companion.
    UniqueFd fd;              // of input
    // Created only for the NSRL forms, and dereferenced only for those forms in ReadEntries.
    std::optional<ProductStore> products;
    std::optional<NsrlSqlite> sqlite;
};

class Run {
public:
    Run(const Options &options, const RunEnvironment &env)
        : options_(options), env_(env), diagnostics_(env.out, env.err) {}
    int Execute();

private:
    // Flushes out before writing to err so the error appears after any output already printed. The
    // returned 1 becomes the run's exit code.
    int Fail(const std::string &message) {
        std::fflush(env_.out);
        std::fputs(message.c_str(), env_.err);
        return 1;
    }
    // Each of these returns nullopt to let the run continue, or the exit code that ends it.
    std::optional<int> Recognise();
    std::optional<int> ReadCompanions();
    void SettleTitle(const std::optional<std::string> &fromCompanion, std::string_view defaultPrefix);
    std::optional<int> MakeProductStore();
    bool ReadEntries(ReadTarget &target, std::string &error);

    const Options &options_;
    const RunEnvironment &env_;
    Diagnostics diagnostics_;
    Plan plan_;
};

std::optional<int> Run::Recognise() {
    plan_.input = options_.input;
    if (plan_.input.size() > kMaxPath) return Fail("ERROR: The input path is longer than 4095 characters!\a\n");
    plan_.fd = OpenRegularFile(plan_.input);
    if (!plan_.fd) return Fail("ERROR: Unable to open " + Shown(plan_.input) + " for reading!\a\n");
    uint8_t first[kRecognitionBytes];
    // Reads at most kRecognitionBytes from offset 0. A shorter file yields fewer bytes, and only
    // the bytes actually read are classified.
    const std::size_t got = ReadAt(plan_.fd.get(), first, sizeof first, 0);
    plan_.form = RecognizeForm(std::span<const uint8_t>(first, got));
    if (plan_.form == InputForm::Empty)
        return Fail("ERROR: " + Shown(plan_.input) + " is empty: there is no first line to recognise!\a\n");
    if (plan_.form == InputForm::Unknown)
        return Fail("ERROR: " + Shown(plan_.input) + " is not a supported hash database file format!\a\n");
    // The output is derived only after the input is recognised, so the same-file check can compare
    // two real paths.
    plan_.output = OutputPath(options_);
    if (plan_.output.size() > kMaxPath) return Fail("ERROR: The output path is longer than 4095 characters!\a\n");
    if (SameFile(plan_.input, plan_.output))
        return Fail("ERROR: The output " + Shown(plan_.output) + " is the input file itself!\a\n");
    const bool nsrl = plan_.form == InputForm::NsrlFileList || plan_.form == InputForm::NsrlSqlite;
    // NSRL sets carry SHA-1, MD5 and CRC32; every other form records MD5 only.
    plan_.presence = nsrl ? (hashdb::kHasSha1 | hashdb::kHasMd5 | hashdb::kHasCrc32) : hashdb::kHasMd5;
    return std::nullopt;
}

std::optional<int> Run::MakeProductStore() {
    // The temporary product store is made in the output's folder.
    const std::string folder = FolderOf(plan_.output);
    plan_.products = ProductStore::Create(folder);
    if (!plan_.products)
        return Fail("ERROR: Unable to create " + Shown(folder) + ".zvhash-products-XXXXXX for reading & writing!\a\n");
    return std::nullopt;
}

void Run::SettleTitle(const std::optional<std::string> &fromCompanion, std::string_view defaultPrefix) {
    // Order of precedence: a non-empty companion title, then the /T option, then the prompt, then
    // the generated default. Whichever wins is cut to 63 bytes.
    std::string title = fromCompanion && !fromCompanion->empty() ? *fromCompanion : options_.title.value_or("");
    if (title.empty()) title = AskTitle(env_.out, *env_.prompts);
    if (title.empty()) title = DefaultTitle(defaultPrefix, options_.input);
    plan_.title = std::string(CutText(title, 63));
}

std::optional<int> Run::ReadCompanions() {
    std::string error;
    switch (plan_.form) {
    case InputForm::NsrlFileList: {
        const std::string folder = FolderOf(plan_.input);
        // The product list is looked up in the input's folder, ignoring case. For an NSRL file
        // list it must exist.
        const auto products = FindIgnoringCase(folder, "NSRLProd.txt");
        if (!products) return Fail("ERROR: Unable to open " + Shown(folder + "NSRLProd.txt") + " for reading!\a\n");
        // The store must exist before products can be read into it.
        if (auto failed = MakeProductStore()) return failed;
        if (!ReadNsrlProducts(*products, *plan_.products, diagnostics_, error)) return Fail(error);
        SettleTitle(std::nullopt, "NIST NSRL Hash Database");
        break;
    }
    case InputForm::NsrlSqlite: {
        auto opened = NsrlSqlite::Open(plan_.input, error);
        if (!opened) return Fail(error);
        plan_.sqlite.emplace(std::move(*opened));
        if (auto failed = MakeProductStore()) return failed;
        if (!plan_.sqlite->ReadProducts(*plan_.products, diagnostics_, error)) return Fail(error);
        SettleTitle(std::nullopt, "NIST NSRL Hash Database");
        break;
    }
    case InputForm::HashKeeperHash: {
        bool found = false;
        // Finds the .hke description beside the .hsh file. If it is missing or unreadable, the run
        // only warns, the set keeps the good-match classification, and the title comes from the
        // option, the prompt or the default.
        const std::string description = HashKeeperCompanion(plan_.input, "hsh", "hke", found);
        std::optional<HashKeeperSet> set;
        if (found) set = ReadHashKeeperDescription(description);
        if (!set) {
            std::fprintf(env_.out, "WARNING: Unable to open %s for reading!\a\n", Shown(description).c_str());
        } else if (set->notable) {
            // Makes every entry of a notable set a bad match.
            plan_.classification = hashdb::kFormatBadMatch;
        }
        SettleTitle(set ? std::optional(set->title) : std::nullopt, "HashKeeper Database");
        break;
    }
    case InputForm::HashKeeperDescription: {
        const auto set = ReadHashKeeperDescription(plan_.input);
        if (set && set->notable) plan_.classification = hashdb::kFormatBadMatch;
        bool found = false;
        const std::string hashes = HashKeeperCompanion(plan_.input, "hke", "hsh", found);
        // For a description input the entries live in the .hsh companion. The input path and
        // descriptor are swapped to it, so the same-file check is repeated against the new input.
        UniqueFd fd = found ? OpenRegularFile(hashes) : UniqueFd();
        if (!fd) return Fail("ERROR: Unable to open " + Shown(hashes) + " for reading!\a\n");
        plan_.input = hashes;
        plan_.fd = std::move(fd);
        if (SameFile(plan_.input, plan_.output))
            return Fail("ERROR: The output " + Shown(plan_.output) + " is the input file itself!\a\n");
        SettleTitle(set ? std::optional(set->title) : std::nullopt, "Hash Keeper Database");
        break;
    }
    case InputForm::Md5List:
        // An MD5 list takes its title from the file itself, with no prompt.
        plan_.title = std::string(CutText(Md5ListTitle(plan_.fd.get()), 63));
        break;
    case InputForm::Empty:
    case InputForm::Unknown:
        break;
    }
    // Bad lines counted while reading product lists stop the run here, before any output is
    // opened.
    if (diagnostics_.bad() > 0)
        return Fail("\nERROR: " + std::to_string(diagnostics_.bad()) +
                    " bad lines in the product list; no database was written.\a\n");
    return std::nullopt;
}

bool Run::ReadEntries(ReadTarget &target, std::string &error) {
    switch (plan_.form) {
    case InputForm::NsrlFileList:
        return ReadNsrlFileList(plan_.input, plan_.fd.get(), *plan_.products, target, error);
    case InputForm::NsrlSqlite:
        return plan_.sqlite->ReadFiles(*plan_.products, target, error);
    case InputForm::Md5List:
        return ReadMd5List(plan_.input, plan_.fd.get(), target, error);
    case InputForm::HashKeeperHash:
    case InputForm::HashKeeperDescription:
        // Both HashKeeper forms read the .hsh file, because ReadCompanions already switched the
        // input for a description.
        return ReadHashKeeperHash(plan_.input, plan_.fd.get(), plan_.classification, target, error);
    case InputForm::Empty:
    case InputForm::Unknown:
        break;
    }
    // Empty and Unknown are rejected in Recognise, so this false is not reached in a normal run.
    return false;
}

int Run::Execute() {
    if (auto failed = Recognise()) return *failed;
    if (auto failed = ReadCompanions()) return *failed;

    bool replace = false;
    // Asks once, naming the first existing part. Declining returns 1 and leaves every existing
    // file untouched.
    if (const auto existing = ExistingParts(plan_.output); !existing.empty()) {
        if (!AskOverwrite(env_.out, *env_.prompts, existing.front())) {
            std::fprintf(env_.out, "Nothing was converted: %s is kept as it is.\n", Shown(existing.front()).c_str());
            return 1;
        }
        replace = true;
    }
    // entriesPerPart caps each database; a larger set is written as several parts, which the
    // report lists below.
    DatabaseOutput output(plan_.output, plan_.title, plan_.presence, replace, env_.entriesPerPart);
    std::string error;
    if (!output.Open(error)) return Fail(error);

    std::fprintf(env_.out, "Settings Used:  Database Title: %s\n", Shown(plan_.title).c_str());
    std::fprintf(env_.out, "                Input File:     %s\n", Shown(plan_.input).c_str());
    std::fprintf(env_.out, "                Output File:    %s\n\n", Shown(plan_.output).c_str());

    Progress progress(env_.out, env_.liveProgress);
    progress.Start();
    ExternalSorter sorter(FolderOf(plan_.output), env_.sortBudget);
    // Every entry read goes straight to the sorter. A sorter failure is returned through the same
    // error string that ReadEntries fills.
    ReadTarget target{diagnostics_, progress, [&](const HashDbEntry &entry) { return sorter.Add(entry, error); }};
    const bool read = ReadEntries(target, error);
    // Finish runs before the result is checked, so the progress display ends on success and on
    // failure alike.
    progress.Finish();
    if (!read) return Fail("\n" + error);
    if (diagnostics_.bad() > 0)
        return Fail("\nERROR: " + std::to_string(diagnostics_.bad()) + " bad lines in " + Shown(plan_.input) +
                    "; no database was written.\a\n");
    if (progress.read() == 0)
        return Fail("\nERROR: " + Shown(plan_.input) + " holds no entries; no database was written.\a\n");

    Counts counts;
    counts.read = progress.read();
    Deduplicator dedupe(counts);
    bool writeFailed = false;
    // The sorter delivers entries in order. A duplicate rejected by Take is skipped but draining
    // continues. A failed append returns false to stop the drain, and writeFailed records that the
    // stop came from the output side.
    const bool drained = sorter.Drain([&](const HashDbEntry &entry) {
        if (!dedupe.Take(entry)) return true;
        if (!output.Append(entry, error)) {
            writeFailed = true;
            return false;
        }
        ++counts.written;
        return true;
    }, error);
    if (!drained || writeFailed) return Fail("\n" + error);
    std::vector<std::string> installed, removed;
    // Commit fills in which parts were installed and which older parts were removed. A failure
    // there still ends the run with code 1.
    if (!output.Commit(installed, removed, error)) return Fail("\n" + error);

    PrintReport(env_.out, counts);
    if (installed.size() > 1) {
        std::fprintf(env_.out,
                     "The engine reads at most %u entries from one database: the set is written as %zu databases\n",
                     env_.entriesPerPart, installed.size());
        for (const auto &path : installed) std::fprintf(env_.out, "    %s\n", Shown(path).c_str());
        std::fputs("\n", env_.out);
    }
    // Parts of a previously written set that the new set replaced.
    for (const auto &path : removed)
        std::fprintf(env_.out, "Removed %s, a part of the set that was replaced.\n", Shown(path).c_str());
    if (!removed.empty()) std::fputs("\n", env_.out);
    std::fputs("Completed Successfully!\n", env_.out);
    // Pauses for a key unless the options turned the pause off.
    WaitForKey(env_.out, *env_.prompts, options_.pause);
    return 0;
}

}  // namespace

void PrintUsage(std::FILE *out) {
    std::fputs("This utility converts a published hash set (an NSRL, HashKeeper or MD5 list)\n"
               "into a binary hash database (.ZVH) for use with the Varnix products.\n\n",
               out);
    std::fputs("Usage:     zvhash [input] [/O=output] [/C] [/T]\n\n", out);
    std::fputs("           input     Third Party database file.\n\n", out);
    std::fputs("           output    Assumed to be <input name>.zvh unless specified.\n\n", out);
    std::fputs("           /C        When finished, close the program without pausing\n\n", out);
    std::fputs("           /T<title> A database title to be stored in the output file [63 char]\n\n", out);
    std::fputs("Notes:     If paths are not provided with the filenames, then the current\n", out);
    std::fputs("           working directory will be used.\n", out);
    std::fputs("           If no parameters are used, then this help screen is displayed.\n", out);
    std::fputs("           \"-\" may stand for \"/\": -C, -O=output, -T<title>.\n", out);
}

// The banner always comes first. A parse error is written to err after flushing out and returns 1;
// a usage request prints help and returns 0; otherwise the exit code is whatever Execute returns.
int RunConverter(std::span<const std::string> args, const RunEnvironment &env) {
    PrintBanner(env.out);
    std::string error;
    const auto options = ParseOptions(args, error);
    if (!options) {
        std::fflush(env.out);
        std::fputs(error.c_str(), env.err);
        return 1;
    }
    if (options->usage) {
        PrintUsage(env.out);
        WaitForKey(env.out, *env.prompts, options->pause);
        return 0;
    }
    Run run(*options, env);
    const int code = run.Execute();
    std::fflush(env.out);
    return code;
}

}  // namespace zv::zvhash
