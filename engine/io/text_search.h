// Text search in the file under examination, shared by the pattern stages,
// the floating-header stage and the interpreters.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/api/zvengine.h"
#include "engine/io/zvfile.h"

namespace zv::io {

// Looks for `text` in the window of `length` bytes that begins at file
// position `start` (the window is cut at the end of the file) and returns
// the absolute file position where the first occurrence begins, or -1.
//
// - A zero byte of the file matches a space (and a zero) of the text, so that
//   "jmp " also finds "jmp" followed by a zero byte.
// - Unless `caseSensitive`, ASCII letters are compared without regard to case.
// - Wide mode compares only every second byte of the file, from `start` on
//   (bytes start, start + 2, ...), which finds a UTF-16LE text from its narrow
//   form; the result is the position of the first byte of the occurrence.
//   `wide` switches it on; so does a text that itself looks like narrow text
//   widened to 16 bits (three or more characters, each followed by a zero
//   byte, and nothing else), which is then searched by its narrow form.
// - The whole occurrence lies inside the window. An empty text, an empty
//   window or a start outside the file finds nothing.
// - The search reads through the reader (its header cache serves the first
//   block) and leaves the reader's position undefined; it polls the stop flag
//   and answers -1 once a stop is requested.
int64_t FindTextInFile(ZVFILE &file, std::string_view text, uint64_t length, uint64_t start,
                       bool caseSensitive, bool wide, const FileIdRecord &rec);

}  // namespace zv::io
