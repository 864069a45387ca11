// zvwdir: lists the files of a folder (or a tree) the way DIR does, with the
// engine's answer for each: format, accuracy, metadata and digests.
//
// One run: options (the ZVWDIR variable, then the command line), the version
// record, the engine, then either the lists and help screens or the listing
// with its headings and totals.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/ownfolder.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "tools/zvwdir/dfxml.h"
#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/hashdb_list.h"
#include "tools/zvwdir/help.h"
#include "tools/zvwdir/listing.h"
#include "tools/zvwdir/lists.h"
#include "tools/zvwdir/options.h"
#include "tools/zvwdir/pager.h"
#include "tools/zvwdir/report.h"

namespace {

using namespace zv::wdir;

constexpr const char *kVersionsKey = "Software\\KOVA\\Varnix\\Versions";
// Major, minor and patch fill the top three bytes and the low byte stays zero; PackedVersionText
// turns such a value as 0x01020300 into "1.02.03".
constexpr std::uint32_t kPackedVersion =
    (VARNIX_VERSION_MAJOR << 24) + (VARNIX_VERSION_MINOR << 16) + (VARNIX_VERSION_PATCH << 8);

// A packed version as "3.38", with ".nn" for a build and a revision that are
// not zero.
std::string PackedVersionText(std::uint32_t v) {
    char text[48];
    int n = std::snprintf(text, sizeof text, "%u.%02u", v >> 24, (v >> 16) & 0xFF);
    // n holds the length written so far, so each optional part is appended after the last; every
    // part is at most 255, so 48 bytes always suffice.
    if ((v >> 8) & 0xFF) n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%02u", (v >> 8) & 0xFF);
    if (v & 0xFF) std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%02u", v & 0xFF);
    return text;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE when the buffer is too small: the size doubles from 4096 until it
    // passes 1 MiB. Any other error, or that limit, returns an empty string, which Run treats as
    // an unreadable folder.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The tokens of the ZVWDIR variable, then those of the command line. An
// argument that names a missing path (and so would read as options) stops
// the run with a message in missing_path.
std::vector<zv::plat::CommandToken> ReadTokens(int argc, char **argv, std::string &missing_path) {
    std::vector<std::string> args;
    // The variable's tokens come first, so options on the command line are applied later and can
    // set the same fields again.
    if (const char *env = std::getenv("ZVWDIR")) args = zv::plat::SplitCommandText(env);
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<zv::plat::CommandToken> tokens;
    bool options_ended = false;
    for (const std::string &arg : args) {
        if (options_ended) {
            tokens.push_back({zv::plat::TokenKind::Path, arg});
            continue;
        }
        // After "--" every argument is a path, even one that starts with "/".
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Each argument is tokenized alone, so its tokens can be checked against this one
        // argument.
        const std::string one[] = {arg};
        auto own = zv::plat::TokenizeCommandLine(one);
        // An argument that splits into several tokens but is, as a whole, a /CT or /R file option
        // is kept as one option, so its text is not cut at slashes.
        if (own.size() > 1) {
            if (auto whole = WholeArgumentOption(arg)) own = {{zv::plat::TokenKind::Option, std::move(*whole)}};
        }
        // Only the first missing path is kept; all tokens are still returned, and Run stops before
        // parsing when missing_path is set.
        if (missing_path.empty() && IsMissingPath(arg, own)) missing_path = arg;
        tokens.insert(tokens.end(), own.begin(), own.end());
    }
    return tokens;
}

std::vector<std::string> BannerLines(const std::string &version) {
    return {"", "Varnix Directory for Linux   ver " + version,
            "Copyright (C) KOVA. Identifies files by their content, not by their names."};
}

void PrintBanner(Pager &out, const std::string &version) {
    for (const auto &line : BannerLines(version)) out.Line(line);
}

void PrintHelpScreen(int screen, Pager &out, const std::string &version) {
    if (screen == 1) {
        PrintBanner(out, version);
        out.EndLine();
        for (auto line : HelpSummaryLines()) out.Line(line);
        std::vector<std::pair<std::string, std::string>> versions;
        // Only DWORD values under the versions key are shown, each as a packed version text.
        for (const auto &value : zv::plat::ListValues(zv::plat::Hive::CurrentUser, kVersionsKey))
            if (value.type == static_cast<std::uint32_t>(zv::plat::ValueType::Dword))
                versions.emplace_back(value.name, PackedVersionText(value.dword));
        for (const auto &line : ProgramLines(versions)) out.Line(line);
        PrintHashDatabases(FindHashDatabases(zv::plat::OwnExecutableFolder()), out);
        out.EndLine();
        for (auto line : HelpOptionLines()) out.Line(line);
        return;
    }
    // Screens 2 to 6 are plain text; only screen 1 adds the banner, the stored versions and the
    // hash databases.
    for (auto line : HelpScreenLines(screen)) out.Line(line);
}

int Run(int argc, char **argv) {
    // Only the time category follows the environment, so date formatting follows the user's
    // settings while the rest stays in the C locale.
    std::setlocale(LC_TIME, "");
    // Pausing for a key needs both standard input and output on a terminal; rows gives the pager
    // its page height.
    const bool interactive = zv::plat::StdoutIsTerminal() && zv::plat::StdinIsTerminal();
    const int rows = zv::plat::TerminalRows();

    const std::string cwd = CurrentFolder();
    if (cwd.empty()) {
        std::fprintf(stderr, "ERROR: The current folder cannot be read.\n");
        return 1;
    }
    std::string missing_path;
    const auto tokens = ReadTokens(argc, argv, missing_path);
    if (!missing_path.empty()) {
        std::fprintf(stderr, "ERROR: No such file or folder: %s\n", zv::plat::ToDisplayText(missing_path).c_str());
        return 1;
    }
    // ParseCommand always yields at least one spec, so the specs.front() calls below are valid.
    ParsedCommand command = ParseCommand(tokens, cwd);
    // Records for other programs never stop for a key.
    if (command.options.output_form != OutputForm::Columns) command.options.pause = PauseMode::SwitchedOff;
    const ListerOptions &options = command.options;
    // Messages about unknown options are printed but do not stop the run; only fatal does.
    for (const auto &message : command.messages) std::fprintf(stderr, "%s\n", message.c_str());
    if (!command.fatal.empty()) {
        std::fprintf(stderr, "%s\n", command.fatal.c_str());
        return 1;
    }

    // The version text changes to the packed build version only when the version record is
    // written, that is without /NR.
    std::string version = "3.38.00";
    if (options.write_version_record) {
        version = PackedVersionText(kPackedVersion);
        const auto stored = zv::plat::GetDword(zv::plat::Hive::CurrentUser, kVersionsKey, "Directory");
        // The stored value is rewritten only when it differs.
        if (stored != kPackedVersion) zv::plat::SetDword(zv::plat::Hive::CurrentUser, kVersionsKey, "Directory", kPackedVersion);
    }
    // /Q ends the run right after the version record, with exit code 1.
    if (options.version_record_only) return 1;

    std::string refusal;
    auto engine = EngineBinding::Load(refusal);
    if (!engine) {
        std::fputs(refusal.c_str(), stderr);
        return 1;
    }

    // /WHY needs the engine's explain entry point; the check comes before any output so no partial
    // listing is printed.
    if (options.explain && engine->explain == nullptr) {
        std::fprintf(stderr, "ERROR: The engine cannot explain its candidates (/WHY): it has no IdentifyFileExplainVX.\n");
        return 1;
    }

    // Output to a file or pipe goes out in large blocks.
    if (!zv::plat::StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    // Lists and help screens replace the listing, and the run ends here with code 0.
    if (options.lists.Any() || options.help_screen != 0) {
        Pager out(stdout, options.pause, rows, interactive);
        if (options.lists.Any()) {
            PrintBanner(out, version);
            PrintLists(options.lists, options, *engine, out);
        }
        // Help screen 7 prints screens 1 to 6 in turn.
        if (options.help_screen == 7) {
            for (int screen = 1; screen <= 6; ++screen) PrintHelpScreen(screen, out, version);
        } else if (options.help_screen != 0) {
            PrintHelpScreen(options.help_screen, out, version);
        }
        out.Flush();
        return 0;
    }

    // A write beyond the file size limit fails with EFBIG rather than
    // ending the program: the swap file and the report say so.
    std::signal(SIGXFSZ, SIG_IGN);

    std::optional<ReportFile> report;
    // counters go to the Lister only with a report, so statistics are gathered only when they will
    // be written.
    if (options.report) report.emplace(options.report_file);
    // Writes are skipped once the report has failed; that failure is reported after the listing.
    const auto write_report = [&report](std::string_view text) {
        if (report && report->ok()) report->Write(text);
    };

    Pager out(stdout, options.pause, rows, interactive);
    SummaryCounters counters;
    Lister lister(*engine, options, out, stderr, report ? &counters : nullptr);
    // EngineTexts lets the report code look up table strings, and format descriptions through the
    // lister's cache.
    const EngineTexts texts{[&engine](int table, int index) { return engine->String(table, index); },
                            [&lister](int format) { return lister.descriptions().Get(format); }};
    const std::time_t start = std::time(nullptr);
    // Banner, options used and report head appear only in the plain column listing; bare, comma,
    // tab and machine forms get none of them.
    const bool plain = !options.bare && options.output_form == OutputForm::Columns &&
                       options.separator != Separator::CommaQuotes &&
                       options.separator != Separator::Tab;
    if (plain) {
        PrintBanner(out, version);
        for (const auto &line : BannerLines(version)) write_report(line + "\n");
        write_report("\n                                Summary Report\n\n");
        write_report(ReportHead(start));
        const auto used = OptionsUsed(options, command.specs.front(), texts);
        for (const auto &line : OptionsUsedConsole(used)) out.Line(line);
        write_report(OptionsUsedReport(used));
        if (report) write_report("\n" + HashDatabasesReport(FindHashDatabases(zv::plat::OwnExecutableFolder())));
    }
    const bool dfxml = options.output_form == OutputForm::Dfxml;
    if (dfxml) {
        std::string command_line = "zvwdir";
        // The DFXML head records the command line rejoined with single spaces.
        for (int i = 1; i < argc; ++i) command_line += std::string(" ") + argv[i];
        out.Write(DfxmlHead(version, command_line, start, command.specs.front().folder));
    }
    lister.Run(command.specs);
    // Totals and free space are those of the first start folder.
    lister.PrintTotals(command.specs.front().folder);
    if (dfxml) out.Write(DfxmlTail());
    // end is taken before the flush, so the final write is not counted in the summary's time span.
    const std::time_t end = std::time(nullptr);
    out.Flush();
    bool report_failed = false;
    if (report) {
        write_report(SummaryText(counters, start, end, texts));
        // A report that never opened and one that fails on close give different messages; either
        // one makes the exit code 1.
        if (!report->ok()) {
            std::fprintf(stderr, "\nERROR: Report file (%s) could not be created!\n       (%s)\n",
                         zv::plat::ToDisplayText(report->name()).c_str(), report->error().c_str());
            report_failed = true;
        } else if (!report->Close()) {
            std::fprintf(stderr, "\nERROR: Report file (%s) could not be written! (%s)\n",
                         zv::plat::ToDisplayText(report->name()).c_str(), report->error().c_str());
            report_failed = true;
        }
    }
    // A failed write to stdout anywhere in the run leaves the stream's error flag set, checked
    // once here after the flush.
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "ERROR: The listing could not be written.\n");
        return 1;
    }
    return lister.had_errors() || report_failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const UserQuit &) {
        std::fflush(stdout);
        return 0;
    }
}
