// The questions a run may ask: the database title, whether to overwrite an
// existing output, and the key press before the program closes. Each is
// asked only when standard input is a terminal; otherwise the safe answer
// is taken (no title, no overwrite, no wait).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace zv::zvhash {

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual bool interactive() const = 0;
    // A line typed at the console (without its line end), cut to 63 bytes.
    virtual std::string ReadLine() = 0;
    virtual std::optional<int> ReadKey() = 0;
};

// The real console.
class ConsolePrompts : public Prompts {
public:
    bool interactive() const override;
    std::string ReadLine() override;
    std::optional<int> ReadKey() override;
};

// "New database title:"; empty when not asked or not answered.
std::string AskTitle(std::FILE *out, Prompts &prompts);

// The overwrite question; true only for a typed Y or y.
bool AskOverwrite(std::FILE *out, Prompts &prompts, const std::string &output);

// "Press any key to close." and the wait, when paused and interactive.
void WaitForKey(std::FILE *out, Prompts &prompts, bool pause);

}  // namespace zv::zvhash
