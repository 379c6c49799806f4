#pragma once
// A program started for a benchmark: its stderr to a file, its stdout to nowhere.

#include <sys/types.h>

#include <string>
#include <vector>

namespace qh::bench {

// `args` from the program's path on; the child's pid (it exits 127 when it cannot run).
pid_t Spawn(const std::vector<std::string>& args, const std::string& errPath);

}  // namespace qh::bench
