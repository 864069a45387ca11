/*
 * Implements the console side of the prompts and the three questions built on the Prompts
 * interface. Each question checks interactive() before reading, so a run with redirected input
 * never blocks waiting for an answer.
 */
#include "tools/zvhash/prompts.h"

#include <iostream>

#include "platform/console.h"
#include "platform/utf.h"
#include "tools/zvhash/text_input.h"

namespace zv::zvhash {

bool ConsolePrompts::interactive() const { return zv::plat::StdinIsTerminal(); }

std::string ConsolePrompts::ReadLine() {
    std::string line;
    // End of input or a read error gives an empty line, the same as no answer.
    if (!std::getline(std::cin, line)) return {};
    // A line ended with CR LF keeps its CR after getline; it is dropped before the cut so it never
    // counts toward the 63 bytes.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return std::string(CutText(line, 63));
}

std::optional<int> ConsolePrompts::ReadKey() { return zv::plat::ReadKeyNoEcho(); }

std::string AskTitle(std::FILE *out, Prompts &prompts) {
    if (!prompts.interactive()) return {};
    std::fputs("New database title:", out);
    std::fflush(out);
    return prompts.ReadLine();
}

bool AskOverwrite(std::FILE *out, Prompts &prompts, const std::string &output) {
    std::fprintf(out, "WARNING: The file (%s) already exists!  Overwrite it? (y/N) ",
                 zv::plat::ToDisplayText(output).c_str());
    std::fflush(out);
    // The question is still printed, with the N answer after it, so the output shows what was
    // decided.
    if (!prompts.interactive()) {
        std::fputs("N\n", out);
        return false;
    }
    const auto key = prompts.ReadKey();
    // A missing key (nullopt) counts as no.
    const bool yes = key && (*key == 'Y' || *key == 'y');
    std::fputs(yes ? "Y\n\n" : "N\n", out);
    return yes;
}

void WaitForKey(std::FILE *out, Prompts &prompts, bool pause) {
    if (!pause || !prompts.interactive()) return;
    std::fputs("\nPress any key to close.", out);
    std::fflush(out);
    prompts.ReadKey();
    std::fputs("\n", out);
}

}  // namespace zv::zvhash
