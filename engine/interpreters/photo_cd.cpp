// Kodak Photo CD image packs: the first sector is filled with 0xFF (on the
// disc it stands in for the IPA header), and the image pack information
// "PCD_IPI" opens the second 2,048-byte sector.
#include <algorithm>
#include <array>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {

Verdict InterpretPhotoCd(Interpretation &call) {
    const auto head = call.header.bytes().first(std::min<std::size_t>(call.header.size(), 27));
    const bool filled = head.size() == 27 && std::all_of(head.begin(), head.end(), [](uint8_t b) { return b == 0xFF; });
    std::array<uint8_t, 7> mark{};
    if (filled && ReadAt(call.reader, call.rec, 2048, mark) == mark.size() &&
        ByteView(mark).Matches(0, "PCD_IPI"))
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
