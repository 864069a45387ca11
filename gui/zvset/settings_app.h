// The settings program: which page comes first, where the product is
// installed, and where its help lies.
#pragma once

#include <string>
#include <vector>

namespace zv::zvset {

// "/T1" or "-T1" shows the "File Find" page first, "/T2" the "Advanced"
// page (also in lower case); any other number leaves the first page.
// Returns the page index: 0 or 1.
int FirstPageFromArguments(const std::vector<std::string> &args);

class CZVSetApp {
public:
    // The install folder: the default value of Path (current user, then the
    // machine); else the program's own folder, which is then recorded.
    static std::string InstallFolder(const std::string &own_folder);
    // The finder's help beside the programs.
    static std::string HelpFile(const std::string &install_folder);

    int Run(int argc, char **argv);
};

}  // namespace zv::zvset
