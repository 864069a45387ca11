// One listed entry as the machine-readable forms (JSON Lines, DFXML) and the
// candidate explanations show it: the engine's record taken apart into
// named facts, texts looked up, digests as hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// The summary text of rows that stand for archive members not examined.
inline constexpr std::string_view kNotExpanded = "not expanded: ";
inline constexpr std::string_view kUnreadable = "Unreadable file";
// The summary text of rows whose identification was lost (a worker ended).
inline constexpr std::string_view kNotIdentified = "not identified: ";

struct Candidate {
    std::int32_t stage = 0;    // ZV_CAND_*
    std::int32_t row = 0;
    std::int32_t proposed = 0;
    std::int32_t verdict = 0;  // ZV_VERDICT_*
    std::int32_t result = 0;
    std::int32_t accuracy = 0;
    std::string source;
};

std::vector<Candidate> CandidatesFrom(const ZvCandidateVX *log, std::size_t count);

struct EntryFacts {
    struct Text {
        int kind;
        std::string label, text;
    };
    struct Number {
        int kind;
        std::string label;
        std::int32_t value;
    };

    std::string path;  // the bytes of the name, as the walk found it
    std::uint64_t size = 0;
    std::optional<std::int64_t> created, modified, accessed;  // seconds since 1970, UTC
    std::uint32_t attributes = 0;
    std::vector<std::string> attribute_names;
    std::int32_t format = 0;
    std::string description;
    std::int32_t accuracy = 0;
    std::optional<std::int32_t> parent;
    std::vector<std::string> extensions, mime_types;
    bool extension_valid = false;
    std::vector<Text> texts;
    std::vector<Number> numbers;
    std::string summary, text_summary;
    std::vector<std::pair<std::string, std::string>> digests;  // name, lower-case hex
    std::string hash_database;  // the database that matched, or empty
    std::string stage;          // the stage that identified the file, or empty
    std::uint32_t scan_ms = 0;
    std::string error;          // "Unreadable file", "not expanded: ..."
    bool explained = false;
    std::vector<Candidate> candidates;
};

EntryFacts GatherFacts(const FileIdRecord &rec, std::uint64_t size, const FormatDescription *description,
                       const EngineBinding &engine, const ListerOptions &options,
                       const std::vector<Candidate> *candidates);

// "header pattern", "extension", ...; "verified", "refused", ...
std::string_view StageName(std::int32_t stage);
std::string_view VerdictName(std::int32_t verdict);
std::string_view AccuracyName(std::int32_t accuracy);

// Seconds since 1970 as "2024-01-31T12:00:00Z".
std::string IsoTime(std::int64_t seconds);

// One line of explanation for the column forms: "  why: header pattern
// row 12 (offset 0: 89 50 4E 47) proposed 456 PNG Image: verified, HIGH".
std::string ExplanationLine(const Candidate &c, std::string_view proposed_name, std::string_view result_name);

}  // namespace zv::wdir
