// Marks a function as one of the library's exports. Everything else in the
// engine is built with hidden visibility.
#pragma once

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

// The standard-convention twins keep names that contain '@', which every ELF
// linker reads as a symbol version. They are linked under a placeholder of the
// same length with '$' in place of '@' ("_StopFileVB$0"), and the build renames
// them in the finished library (scripts/elf_rename_exports.py, run after the
// link of zvengine). Put the macro after the declarator of a declaration:
//   extern "C" int32_t StopFileVB(void) ZV_EXPORT_AS("_StopFileVB$0");
#define ZV_EXPORT_AS(placeholder) __asm__(placeholder) __attribute__((visibility("default")))
