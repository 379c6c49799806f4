#pragma once
// What the window's program answers on the terminal before any window:
// --help, --version, and an option it does not know. Everything else
// (--lang, Qt's own options such as -platform) starts the window.

#include <optional>
#include <string>
#include <vector>

namespace qh {

struct StartAnswer {
    int exitCode = 0;
    std::string out;  // for stdout
    std::string err;  // for stderr
};

// `args` as main() has them, the program first; none: start the window.
std::optional<StartAnswer> AnswerOnTerminal(const std::vector<std::string>& args, const std::string& version);

}  // namespace qh
