#pragma once
// What the configuration's bytes must not hold before toml++ (3.3, as
// Debian 12 has it) reads them: a character outside ASCII where it looks for
// white space reaches an unreachable branch of its Unicode tables, and keys
// nested thousands deep run its recursion off the stack. Neither belongs in
// a gateway's configuration, so both are refused with the line they are on.

#include <optional>
#include <string>
#include <string_view>

namespace qh {

inline constexpr int kMostDotsOnAConfigLine = 32;

struct ConfigTextProblem {
    int line = 0;  // 0: the whole file
    std::string message;
};

std::optional<ConfigTextProblem> CheckConfigText(std::string_view text);

}  // namespace qh
