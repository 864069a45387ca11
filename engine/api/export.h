// Marks a function as one of the library's exports. Everything else in the
// engine is built with hidden visibility.
#pragma once

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

// The standard-convention twins keep names that are not C identifiers; an
// asm label gives the symbol its exact name.
#define ZV_EXPORT_AS(name) __attribute__((visibility("default"))) __asm__(name)
