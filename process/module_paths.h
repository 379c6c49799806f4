#pragma once
// Where a module of the programs is looked for, without Qt: beside the
// program, then where the package installs it, ../lib/<multiarch>/qh7421d or
// ../lib/qh7421d from there.

#include <string>
#include <vector>

namespace qh {

std::vector<std::string> ModulePaths(const std::string& programDir, const std::string& name);

// The folder of the running program, links resolved (Linux); empty when unknown.
std::string RunningProgramDir();

}  // namespace qh
