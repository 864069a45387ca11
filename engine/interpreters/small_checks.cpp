// Formats whose candidates are told from impostors by the file's size or by a
// byte or two: what their pattern alone cannot rule out.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/movie_atoms.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

Verdict AcceptIf(bool holds) { return holds ? Verdict::Accept : Verdict::Reject; }

}  // namespace

// StuffIt archives ("SIT!" and the like) carry a space at 7 or "(" at 8 of
// their signature text ("StuffIt (c)1997...").
Verdict InterpretStuffIt(Interpretation &call) {
    return AcceptIf(call.header.U8(7) == ' ' || call.header.U8(8) == '(');
}

// COM+ catalogue libraries; a "[" at 4 belongs to a text file of sections.
Verdict InterpretComPlusLibrary(Interpretation &call) { return AcceptIf(call.header.U8(4) != '['); }

// The index is a sequence of 512-byte records.
Verdict InterpretPcFileIndex(Interpretation &call) { return AcceptIf(call.FileSize() % 512 == 0); }

// The recycled-file reference of the signature that variant 1 names ("INFO2"
// records of one deleted file) is always 544 bytes long.
Verdict InterpretRecycledFileReference(Interpretation &call) {
    return AcceptIf(call.Variant() != 1 || call.FileSize() == 544);
}

// SWiSH Max projects end with "@".
Verdict InterpretSwishMovie(Interpretation &call) {
    std::array<uint8_t, 1> last{};
    if (call.ReadTail(last) != 1 || last[0] != '@') return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::Medium);
    return Verdict::Accept;
}

// VMware's cache of a host application's data names the host file by URL
// near its start.
Verdict InterpretVmwareCachedData(Interpretation &call) {
    constexpr uint64_t kWindow = 96;
    for (const std::string_view url : {"file:///", "//vmware-host/shared%20folders/"}) {
        if (io::FindTextInFile(call.reader, url, kWindow, 0, false, false, call.rec) >= 0) {
            call.RaiseAccuracy(Accuracy::High);
            return Verdict::Accept;
        }
    }
    return Verdict::Reject;
}

// A Type 1 font program named by its clear-text opening (variant 1) is the
// binary form only when the encrypted part after "eexec" is raw bytes: its
// first 16 bytes hold a byte outside printable text. The printable form
// (PFA) writes that part as hexadecimal digits, and a disassembled font
// shows it decrypted. The PFB form's segment header (variant 0) needs no more.
Verdict InterpretType1Font(Interpretation &call) {
    if (call.Variant() != 1) return Verdict::Accept;
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, 0, 65536);
    const std::string_view text(reinterpret_cast<const char *>(head.data()), head.size());
    std::size_t at = text.find("eexec");
    if (at == std::string_view::npos) return Verdict::Reject;
    at += 5;
    while (at < head.size() && (head[at] == '\r' || head[at] == '\n' || head[at] == ' ' || head[at] == '\t')) ++at;
    for (std::size_t end = std::min(head.size(), at + 16); at < end; ++at) {
        const uint8_t b = head[at];
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b > 0x7E) return Verdict::Accept;
    }
    return Verdict::Reject;
}

// An ISO base media file opens with its FileTypeBox: a box size of 16 and
// more (the box type, the major brand, the minor version, then whole
// compatible brands), so a file that ends before the major brand is no media
// file. The major brand names what the file holds: AVIF images (avif, avis)
// are images in the HEIF container, and brands of formats the name list has
// no record for (Canon's CR3 raw "crx ", 3GPP2's "3g2a" to "3g2c") are
// refused rather than named MPEG-4 video.
Verdict InterpretIsoMedia(Interpretation &call) {
    constexpr int32_t kHeifImage = 4841;
    const ByteView &h = call.header;
    const uint32_t size = h.BE32(0);
    if (call.FileSize() < 16 || !h.Has(0, 16) || size < 16 || size % 4 != 0) return Verdict::Reject;
    const std::string_view brand = h.Text(8, 4);
    if (brand == "avif" || brand == "avis") {
        call.Refine(kHeifImage);
        return Verdict::Accept;
    }
    for (const std::string_view other : {"crx ", "3g2a", "3g2b", "3g2c"})
        if (brand == other) return Verdict::Reject;
    // The movie's size, play time, frame rate and title, from its atoms.
    ReadMovieAtoms(call);
    return Verdict::Accept;
}

// The log of the Service Control Manager is a fixed 28-byte record.
Verdict InterpretScmLog(Interpretation &call) { return AcceptIf(call.FileSize() == 28); }

// Novell LANalyzer traces open with the regular trace header record (type
// 0x1001, its length in the next word) and follow it with the receive channel
// name record (type 0x1006); a Commodore BASIC program loaded at 0x1001 begins
// with the same word.
Verdict InterpretLanalyzerTrace(Interpretation &call) {
    std::array<uint8_t, 2> next{};
    const uint64_t at = 4 + uint64_t{call.header.LE16(2)};
    return AcceptIf(ReadAt(call.reader, call.rec, at, next) == 2 && next[0] == 0x06 && next[1] == 0x10);
}

// Printer font metrics of a Type 1 font: version 1.0, and the driver
// information offset (at 101) pointing to the device name "PostScript"; a
// file as long as its stated size (dfSize at 2) is whole.
Verdict InterpretPrinterFontMetrics(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.LE16(0) != 0x0100) return Verdict::Reject;
    std::array<uint8_t, 10> device{};
    if (ReadAt(call.reader, call.rec, h.LE32(101), device) != device.size()) return Verdict::Reject;
    const std::string_view name(reinterpret_cast<const char *>(device.data()), device.size());
    if (!EqualNoCase(name, "PostScript")) return Verdict::Reject;
    if (h.LE32(2) == call.FileSize()) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A TNEF stream: after the signature and the two-byte key, attributes of the
// message (level 1) or of an attachment (level 2), each an identifier, a
// length and the data with a two-byte checksum. The first one must fit in the
// file; the TNEF version attribute (0x00089006) that writers put first makes
// the stream certain.
Verdict InterpretTnef(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t level = h.U8(6);
    const uint64_t end = 15 + uint64_t{h.LE32(11)} + 2;
    if ((level != 1 && level != 2) || end > call.FileSize()) return Verdict::Reject;
    if (h.LE32(7) == 0x00089006) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
