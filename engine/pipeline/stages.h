// The stages of the identification pipeline, in the order the pipeline calls
// them. Each lives with its subsystem; a stage whose knowledge has not been
// built yet answers "not identified".
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/pipeline/scan_work.h"

namespace zv::engine {

enum class HashPass { LegalPrimary, Primary, LegalSecondary };

void BuildHashListOnce();                    // hash databases of the install folder
bool HashStage(ScanWork &work, HashPass pass);  // ST0, ST5, ST7
bool PatternPass(ScanWork &work);            // ST1 and ST2
bool ByteValueDistribution(ScanWork &work);  // ST3 (with ST9 it may also run fuzzy patterns)
void ComputeFileDigests(ScanWork &work);     // digests and checksum, one pass
void FloatingHeaders(ScanWork &work);        // ST8
bool FuzzyPatterns(ScanWork &work);          // ST9
bool PatternTableEmpty();
bool ExtensionMatch(ScanWork &work);         // ST6
bool ScanIdentified(ScanWork &work);         // ST4: interpreters verify or refuse
void ReadStreamNames(ScanWork &work);        // extended attribute names as metadata
void ReadOwner(ScanWork &work);              // owner as metadata
void FolderTotals(ScanWork &work);           // folders, files and bytes below a directory
void FormatNumberSummary(FileIdRecord &rec); // number metadata into szSummary

// The display name of a format (empty for numbers outside the table).
std::string_view FormatName(int32_t format);

}  // namespace zv::engine
