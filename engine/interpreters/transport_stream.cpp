// MPEG-2 transport streams: packets of 188 bytes that each begin with the
// sync byte 0x47, either back to back (broadcast and .ts files) or each
// behind a 4-byte arrival time stamp (192-byte packets of Blu-ray BDAV
// streams, .m2ts and .mts files). The variant of the proposing pattern
// names the spacing: 1 for 188, 2 for 192.
#include <cstdint>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint8_t kSyncByte = 0x47;
// As many packets as the sync byte must begin: five, the number that file(1)
// and shared-mime-info test, so a few chance 'G' bytes are not a stream.
constexpr uint64_t kPacketsNeeded = 5;
// The packets tested; every one of them must begin with the sync byte.
constexpr uint64_t kPacketsChecked = 256;

struct Spacing {
    uint64_t stride;  // bytes from one packet to the next
    uint64_t sync;    // where the sync byte stands in a packet
};

}  // namespace

Verdict InterpretTransportStream(Interpretation &call) {
    const int32_t variant = call.Variant();
    if (variant != 1 && variant != 2) return Verdict::Reject;
    const Spacing s = variant == 1 ? Spacing{188, 0} : Spacing{192, 4};
    const uint64_t size = call.FileSize();
    if (size < (kPacketsNeeded - 1) * s.stride + s.sync + 1) return Verdict::Reject;

    const std::vector<uint8_t> block = ReadBlock(call.reader, call.rec, 0, s.stride * kPacketsChecked);
    uint64_t packets = 0;
    for (uint64_t at = s.sync; at < block.size(); at += s.stride, ++packets)
        if (block[at] != kSyncByte) return Verdict::Reject;
    if (packets < kPacketsNeeded) return Verdict::Reject;
    // A file of whole packets whose first ones (up to 256) all carry the sync.
    if (size % s.stride == 0) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
