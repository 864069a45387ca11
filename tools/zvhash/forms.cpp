/*
 * Recognises the form of an input from its first bytes. The SQLite header is checked first; then
 * the first line, with LF or CR LF removed, is compared exactly with each known column line.
 * Anything else is Unknown, including a first line cut off by the read limit.
 */
#include "tools/zvhash/forms.h"

namespace zv::zvhash {

std::string_view FirstLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

InputForm RecognizeForm(std::span<const uint8_t> firstBytes) {
    if (firstBytes.empty()) return InputForm::Empty;
    const std::string_view text(reinterpret_cast<const char *>(firstBytes.data()), firstBytes.size());
    // This check must come before the line-length test. A database header need hold no line feed
    // in the first kRecognitionBytes, and would otherwise be called Unknown.
    if (text.starts_with(kSqliteMagic)) return InputForm::NsrlSqlite;
    // A line longer than what was read is none of the column lines.
    if (text.find('\n') == std::string_view::npos && text.size() >= kRecognitionBytes) return InputForm::Unknown;
    const std::string_view line = FirstLine(text);
    if (line == kNsrlColumns) return InputForm::NsrlFileList;
    if (line == kMd5ListLine) return InputForm::Md5List;
    if (line == kHashKeeperHashColumns) return InputForm::HashKeeperHash;
    if (line == kHashKeeperDescriptionColumns) return InputForm::HashKeeperDescription;
    return InputForm::Unknown;
}

}  // namespace zv::zvhash
