/*
 * Turns the argument list into Options and derives the output path. Each argument is tokenized on
 * its own by the shared tokenizer, and everything after "--" is taken as a path. The tokens then
 * fill in input, output, title and pause; any error stops parsing and returns a message.
 * OutputPath later reads the filled Options, probing the file system to tell whether /O names a
 * folder.
 */
#include "tools/zvhash/options.h"

#include "tools/zvhash/text_input.h"

namespace zv::zvhash {

// For example, the text =\"a b\" followed by a blank loses the "=", the opening quote, the
// trailing blank and then the closing quote, giving "a b". At most one of each is removed.
std::string OptionValue(std::string_view rest) {
    if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    return std::string(rest);
}

namespace {

bool IsValueOption(std::string_view text) {
    return !text.empty() && (text[0] == 'O' || text[0] == 'o' || text[0] == 'T' || text[0] == 't');
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const std::string> args, std::string &error,
                                    const zv::plat::PathProbe &probe) {
    Options options;
    // No arguments at all means usage, not an error.
    if (args.empty()) {
        options.usage = true;
        return options;
    }
    std::vector<zv::plat::CommandToken> tokens;
    bool optionsEnded = false;
    for (const std::string &arg : args) {
        if (optionsEnded) {
            tokens.push_back({zv::plat::TokenKind::Path, arg});
            continue;
        }
        // The "--" itself still goes through the tokenizer below; only the arguments after it skip
        // it.
        if (arg == "--") optionsEnded = true;
        // Each argument on its own, so that an output path or a title keeps
        // its "/" characters: "/O=/srv/sets/a.zvh" is one option.
        const std::string one[] = {arg};
        auto own = zv::plat::TokenizeCommandLine(one, probe);
        // For a "/O" or "/T" argument that the tokenizer reads as an option, the token text is
        // replaced by the raw argument after its "/", whatever the tokenizer made of it.
        if (!own.empty() && own.front().kind == zv::plat::TokenKind::Option && arg.size() > 1 && arg[0] == '/' &&
            IsValueOption(std::string_view(arg).substr(1)))
            own = {{zv::plat::TokenKind::Option, arg.substr(1)}};
        tokens.insert(tokens.end(), own.begin(), own.end());
    }
    for (const auto &token : tokens) {
        switch (token.kind) {
        case zv::plat::TokenKind::Help:
            options.usage = true;
            break;
        case zv::plat::TokenKind::Path:
            // A second path of any kind is an error that names both paths.
            if (!options.input.empty()) {
                error = "ERROR: Only one input file can be converted at a time: " + options.input + " and " +
                        token.text + " were given!\a\n";
                return std::nullopt;
            }
            options.input = token.text;
            break;
        case zv::plat::TokenKind::Option: {
            const std::string_view text = token.text;
            const char letter = text.empty() ? '\0' : text[0];
            // Only a bare /C turns the pause off; "/Cx" falls through to the unknown-option error.
            if ((letter == 'C' || letter == 'c') && text.size() == 1) {
                options.pause = false;
            } else if (letter == 'O' || letter == 'o') {
                options.output = OptionValue(text.substr(1));
                if (options.output.empty()) {
                    error = "ERROR: The option /O needs a file name: /O=output!\a\n";
                    return std::nullopt;
                }
            } else if (letter == 'T' || letter == 't') {
                // The title may be empty; it is cut to 63 characters.
                options.title = std::string(CutText(OptionValue(text.substr(1)), 63));
            } else {
                error = "ERROR: Unknown option /" + token.text + "!\a\n";
                return std::nullopt;
            }
            break;
        }
        }
    }
    // A help request alone needs no input.
    if (options.input.empty() && !options.usage) {
        error = "ERROR: No input file given!\a\n";
        return std::nullopt;
    }
    return options;
}

std::string OutputPath(const Options &options) {
    if (!options.output.empty()) {
        // An /O ending in "/" counts as a folder even when no such folder exists yet.
        const bool folder = options.output.back() == '/' ||
                            zv::plat::ProbeFileSystem(options.output) == zv::plat::PathKind::Folder;
        if (!folder) return options.output;
        std::string name = FileNameOf(options.input);
        // Inside a folder, the input name is cut at its first dot, so "set.v2.txt" gives
        // "set.zvh". Without /O the last dot is used instead, giving "set.v2.zvh".
        name = name.substr(0, name.find('.'));
        return options.output + (options.output.back() == '/' ? "" : "/") + name + ".zvh";
    }
    const std::string folder = FolderOf(options.input);
    std::string name = FileNameOf(options.input);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return folder + name + ".zvh";
}

}  // namespace zv::zvhash
