// Configuration texts of Windows: registry import files, setup information
// (INF), initialization files (INI), Visual InterDev caches, WBEM managed
// object format files, character set views and Visual J++ projects. They
// are stored as single-byte text or as UTF-16LE after a byte order mark;
// an initialization file must show a section header where the format puts
// it.
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

constexpr int32_t kInitializationFile = 456;
constexpr int32_t kUtf16Text = 1242;

// The character at a file offset, or -1 past the end.
int CharAt(Interpretation &call, uint64_t offset) {
    uint8_t b = 0;
    return ReadAt(call.reader, call.rec, offset, std::span<uint8_t>(&b, 1)) == 1 ? b : -1;
}

// An initialization file names itself (".ini" in its first 32 bytes, as
// files that begin with a comment naming their file do), or opens a
// section: "[" within its first 2 KiB and the closing "]" within 50 bytes
// after it. A section header that closes early in the file must end its
// line there (CR LF, or LF as on Linux).
bool InitializationFile(Interpretation &call, bool wide) {
    const uint64_t step = wide ? 2 : 1;
    if (io::FindTextInFile(call.reader, ".ini", 32, 0, false, wide, call.rec) >= 0) return true;
    const int64_t open = io::FindTextInFile(call.reader, "[", 2048, 0, true, wide, call.rec);
    if (open < 0) return false;
    const int64_t close = io::FindTextInFile(call.reader, "]", 50, static_cast<uint64_t>(open) + step, true, wide, call.rec);
    if (close < 0) return false;
    const uint64_t end = static_cast<uint64_t>(close);
    if (end >= 31 * step) return true;
    const int next = CharAt(call, end + step);
    if (next == '\n') return true;
    if (next != '\r') return false;
    return end >= 30 * step || CharAt(call, end + 2 * step) == '\n';
}

}  // namespace

Verdict InterpretConfigurationText(Interpretation &call) {
    const ByteView &h = call.header;
    const bool wide = (h.U8(0) == 0xFF && h.U8(1) == 0xFE) || call.Format() == kUtf16Text;
    if (call.Format() == kInitializationFile && !InitializationFile(call, wide)) return Verdict::Reject;
    call.Number(0, NumberFieldKind::CharacterSet, wide ? 9 : 8);
    return Verdict::Accept;
}

}  // namespace zv::interp
