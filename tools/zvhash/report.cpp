/*
 * Writes what a run tells the user and keeps its counts. Diagnostics sends bad lines to the error
 * stream and notices to the output; Progress rewrites a thousands figure in place with backspaces;
 * Deduplicator compares each entry only with the last one it kept, so it depends on entries
 * arriving sorted; PrintReport writes the final Counts.
 */
#include "tools/zvhash/report.h"

#include "platform/utf.h"
#include "tools/zvhash/text_input.h"

namespace zv::zvhash {

using hashdb::GetText;

void Diagnostics::Bad(std::string_view file, std::string_view unit, uint64_t number, std::string_view reason) {
    ++bad_;
    if (bad_ <= kShown) {
        // The output is flushed first so a partly written progress line appears before the error
        // text when both reach the same console.
        std::fflush(out_);
        std::fprintf(err_, "\nERROR: %s, %.*s %llu: %.*s\n", zv::plat::ToDisplayText(file).c_str(),
                     static_cast<int>(unit.size()), unit.data(), static_cast<unsigned long long>(number),
                     static_cast<int>(reason.size()), reason.data());
    } else if (bad_ == kShown + 1) {
        std::fprintf(err_, "\nERROR: more bad lines follow; only their number is reported\n");
    }
}

void Diagnostics::Notice(const std::string &text) { std::fputs(text.c_str(), out_); }

void Progress::Start() {
    std::fputs("Database Entries Processed:       0", out_);
    std::fflush(out_);
}

void Progress::Show() {
    // Seven backspaces erase the seven characters a six-wide figure plus K takes, e.g. 25,000
    // entries show as "    25K".
    std::fprintf(out_, "\b\b\b\b\b\b\b%6lluK", static_cast<unsigned long long>(read_ / 1000));
    std::fflush(out_);
}

void Progress::Finish() {
    // On a terminal the figure is rewritten one last time in thousands; otherwise Count never
    // printed, so the exact number is written once on a new line.
    if (live_) Show();
    else std::fprintf(out_, "\nDatabase Entries Processed: %9llu", static_cast<unsigned long long>(read_));
    std::fflush(out_);
}

bool Deduplicator::Take(const hashdb::HashDbEntry &entry) {
    // Only the last kept entry is compared, so duplicates are found only when equal entries are
    // adjacent. An extension mismatch also counts as a details mismatch, since sameDetails
    // includes it.
    if (any_ && hashdb::CompareEntries(kept_, entry) == 0) {
        ++counts_.duplicates;
        const bool sameExtension = EqualsIgnoringCase(GetText(kept_.szExt), GetText(entry.szExt));
        if (!sameExtension) ++counts_.extensionMismatches;
        const bool sameDetails = kept_.nFormat == entry.nFormat && sameExtension &&
                                 kept_.dwPlatforms == entry.dwPlatforms &&
                                 EqualsIgnoringCase(GetText(kept_.szProduct), GetText(entry.szProduct)) &&
                                 EqualsIgnoringCase(GetText(kept_.szType), GetText(entry.szType));
        if (!sameDetails) ++counts_.detailsMismatches;
        return false;
    }
    // any_ keeps the first call from comparing against the zeroed kept_.
    kept_ = entry;
    any_ = true;
    return true;
}

void PrintReport(std::FILE *out, const Counts &c) {
    auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::fprintf(out,
                 "\n\nInput DB Entries:          %9llu\n"
                 "Duplicate Hash Values:     %9llu\n"
                 "Extension Mismatches:      %9llu (Different file ext. on identical files)\n"
                 "Details Mismatches:        %9llu (Ext, Platform, Prod or AppType mismatch)\n"
                 "Converted to ZVEngine:     %9llu\n\n",
                 n(c.read), n(c.duplicates), n(c.extensionMismatches), n(c.detailsMismatches), n(c.written));
}

}  // namespace zv::zvhash
