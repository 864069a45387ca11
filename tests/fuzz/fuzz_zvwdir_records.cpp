// The lister's handling of untrusted bytes on their way to other programs:
// the JSON and XML text escapes (always valid UTF-8, never a raw control
// byte or an unescaped quote) and the walk over archive members in memory
// (bounded, every row a real part of the input or a note).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tools/zvwdir/archive_members.h"
#include "tools/zvwdir/dfxml.h"
#include "tools/zvwdir/json_lines.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = zv::wdir::Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char *>(data), size);

    const std::string json = zv::wdir::JsonString(raw);
    Check(json.size() >= 2 && json.front() == '"' && json.back() == '"' && ValidUtf8(json));
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        Check(c >= 0x20 && c != 0x7F);
        if (c == '\\') ++i;  // an escape and the character it escapes
        else Check(c != '"');
    }
    const std::string xml = zv::wdir::XmlText(raw);
    Check(ValidUtf8(xml) && xml.find_first_of("<>\"'") == std::string::npos);
    for (unsigned char c : xml) Check(c >= 0x20 && c != 0x7F);

    zv::wdir::MemberLimits limits;
    limits.member_cap = 1 << 20;
    limits.total_cap = 4 << 20;
    limits.ratio_floor = 1 << 20;
    limits.max_members = 1000;
    zv::wdir::ListArchiveMembersInMemory(std::span(data, size), "fuzz", limits, [&](const zv::wdir::MemberRow &row) {
        Check(row.path.starts_with("fuzz#"));
        Check(row.data.size() <= limits.member_cap);
        Check(row.not_expanded.empty() || row.data.empty());
    });
    return 0;
}
