// zvhash: converts a published hash set into a binary hash database of the
// engine.
#include <string>
#include <vector>

#include "platform/console.h"
#include "tools/zvhash/converter.h"
#include "tools/zvhash/database_output.h"

int main(int argc, char **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    zv::zvhash::InstallCleanupOnSignals();
    zv::zvhash::ConsolePrompts prompts;
    zv::zvhash::RunEnvironment env;
    env.prompts = &prompts;
    env.sortBudget = zv::zvhash::SortBudgetFromEnvironment();
    env.liveProgress = zv::plat::StdoutIsTerminal();
    return zv::zvhash::RunConverter(args, env);
}
