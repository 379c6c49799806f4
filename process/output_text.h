#pragma once
// Writing a command's result to its output: a reading that cannot be written
// (a full disk, a closed pipe) is a failure, not a success without output.

#include <cstdio>
#include <string_view>

#include "protocol/result.h"

namespace qh {

// Writes and flushes `text`; a failure (Output) says why it could not.
[[nodiscard]] Result<void, Failure> WriteOut(std::FILE* to, std::string_view text);

// A person may be watching `stream`: status lines and progress go there;
// piped or redirected, output stays plain.
bool IsTerminal(std::FILE* stream);

}  // namespace qh
