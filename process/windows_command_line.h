#pragma once
// One argument of a Windows command line (a service's ImagePath), quoted so
// that the program's C runtime, which splits its command line by
// CommandLineToArgvW's rules, reads it back whole and unchanged: a path with
// spaces stays one argument, quotes and backslashes in it are kept.
// Plain C++, so the rules are tested on Linux too.

#include <string>

namespace qh {

std::wstring QuoteWindowsArgument(const std::wstring& argument);

}  // namespace qh
