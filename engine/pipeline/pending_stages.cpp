// Stages whose knowledge is not built yet. Each answers "not identified" or
// does nothing; the subsystem that builds the stage replaces its entry here
// with the real one in its own folder.
#include "engine/pipeline/stages.h"

namespace zv::engine {

void BuildHashListOnce() {}
bool HashStage(ScanWork &, HashPass) { return false; }
bool PatternPass(ScanWork &) { return false; }
bool ByteValueDistribution(ScanWork &) { return false; }
void ComputeFileDigests(ScanWork &) {}
void FloatingHeaders(ScanWork &) {}
bool FuzzyPatterns(ScanWork &) { return false; }
bool PatternTableEmpty() { return true; }
bool ExtensionMatch(ScanWork &) { return false; }
bool ScanIdentified(ScanWork &) { return true; }
void ReadStreamNames(ScanWork &) {}
void ReadOwner(ScanWork &) {}
void FolderTotals(ScanWork &) {}
void FormatNumberSummary(FileIdRecord &) {}

}  // namespace zv::engine

