#include "process/module_paths.h"

#include <climits>
#include <cstdlib>

namespace qh {

namespace {

// "a/b" → "a", "/a" → "/", "a" → "."
std::string Parent(const std::string& dir) {
    const std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

std::string Joined(const std::string& dir, const std::string& rest) {
    return dir.ends_with('/') ? dir + rest : dir + '/' + rest;
}

}  // namespace

std::vector<std::string> ModulePaths(const std::string& programDir, const std::string& name) {
    std::vector<std::string> paths{Joined(programDir, name)};
    const std::string up = Parent(programDir);
#ifdef QH_LIBRARY_ARCHITECTURE
    paths.push_back(Joined(up, "lib/" QH_LIBRARY_ARCHITECTURE "/qh7421d/" + name));
#endif
    paths.push_back(Joined(up, "lib/qh7421d/" + name));
    return paths;
}

std::string RunningProgramDir() {
#ifdef __linux__
    char self[PATH_MAX];
    if (::realpath("/proc/self/exe", self)) return Parent(self);
#endif
    return {};
}

}  // namespace qh
