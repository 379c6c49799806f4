#pragma once
// Writing a command's result to its output: a reading that cannot be written
// (a full disk, a closed pipe) is a failure, not a success without output.

#include <cstdio>
#include <optional>
#include <string>

namespace qh {

// Writes and flushes `text`; nothing, or why it could not be written.
std::optional<std::string> WriteOut(std::FILE* to, const std::string& text);

// A person may be watching `stream`: status lines and progress go there;
// piped or redirected, output stays plain.
bool IsTerminal(std::FILE* stream);

}  // namespace qh
