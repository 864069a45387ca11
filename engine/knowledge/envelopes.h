// The byte value distribution envelopes: for each record, the lowest and
// highest profile value allowed for every byte value. Generated from
// data/envelopes.tsv by gen/gen_tables.py.
#pragma once

#include <cstdint>

namespace zv::knowledge {

inline constexpr int kEnvelopeCount = 26;

struct EnvelopeRecord {
    int32_t format;     // records with 0 or less are skipped
    int32_t variant;    // handed to the interpreter
    int32_t priority;   // 10, 6 or 5, highest first; not read at run time
    int32_t reference;  // order within a priority; not read at run time
    int32_t accuracy;   // given to a match before the interpreter runs
    uint8_t lower[256];
    uint8_t upper[256];
    int32_t reserved;
};

extern const EnvelopeRecord kEnvelopeTable[kEnvelopeCount];

}  // namespace zv::knowledge
