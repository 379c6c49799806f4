#pragma once
// Which folder holds comm.set and ports/, decided once for the window and
// both roads of the command line; each asks its own system the questions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qh {

inline constexpr const char* kCommSetName = "comm.set";

// A file the Debian package (and `cmake --install` of it) puts at this path
// from the programs' folder: /usr/share/qh7421d/installed beside /usr/bin.
// Only where it lies is the program installed; a build, a copy of the
// programs and both Windows layouts have none (packaging/CMakeLists.txt).
inline constexpr const char* kInstalledMarker = "../share/qh7421d/installed";

enum class SettingsPlace : std::uint8_t {
    ProgramFolder,     // beside the program: a portable copy or a build
    UserConfigFolder,  // the user's own, as for a program installed into a system folder
};

// What is asked of the program's folder, in this order and only as far as
// needed: on Windows the last question makes a file.
struct ProgramFolderQuestions {
    std::function<bool()> installed;  // kInstalledMarker lies there: never written into, by root neither
    std::function<bool()> holdsCommSet;
    std::function<bool()> writable;  // by this user
};
SettingsPlace SettingsPlaceFor(const ProgramFolderQuestions& ask);

// The user's configuration folder for this program on a freedesktop system,
// as Qt finds it: $XDG_CONFIG_HOME/qh7421d, else $HOME/.config/qh7421d;
// nothing when neither is set (or both are empty).
std::optional<std::string> XdgConfigFolder(const std::optional<std::string>& home,
                                           const std::optional<std::string>& xdgConfigHome);

}  // namespace qh
