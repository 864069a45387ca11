// The command line: zvhash [input] [/O=output] [/C] [/T<title>], read
// through the shared tokenizer ("-" may stand for "/").
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/cmdline.h"

namespace zv::zvhash {

struct Options {
    bool usage = false;           // no arguments, or --help
    std::string input;
    std::string output;           // as given by /O ("" when not given)
    std::optional<std::string> title;  // from /T
    bool pause = true;            // /C turns the final pause off
};

// nullopt with the message in error for an unknown option, a second input
// or an empty /O.
std::optional<Options> ParseOptions(std::span<const std::string> args, std::string &error,
                                    const zv::plat::PathProbe &probe = zv::plat::ProbeFileSystem);

// The text of an /O or /T option after its letter: an optional "=", an
// optional opening quote, one trailing blank and one closing quote removed.
std::string OptionValue(std::string_view rest);

// The output path: /O when given (a folder, ending in "/" or existing,
// receives the input's name cut at its first "." and ".zvh"), else the input
// with the extension of its file name replaced by ".zvh".
std::string OutputPath(const Options &options);

}  // namespace zv::zvhash
