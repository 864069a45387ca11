// The lines of a text read from a file's start, without their line ends
// (LF, CR LF or CR). A UTF-8 byte order mark before the first line is no
// part of it. The last line may be cut where the text ends.
#pragma once

#include <string_view>

namespace zv::interp {

class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {
        if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
    }
    bool Next(std::string_view &line) {
        if (rest_.empty()) return false;
        const std::size_t end = rest_.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            line = rest_;
            rest_ = {};
            return true;
        }
        line = rest_.substr(0, end);
        const bool crLf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
        rest_.remove_prefix(end + (crLf ? 2 : 1));
        return true;
    }

private:
    std::string_view rest_;
};

}  // namespace zv::interp
