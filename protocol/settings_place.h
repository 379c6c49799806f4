#pragma once
// Which folder holds comm.set and ports/, decided once for the window and
// both roads of the command line; each asks its own system the questions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qh {

inline constexpr const char* kCommSetName = "comm.set";

enum class SettingsPlace : std::uint8_t {
    ProgramFolder,     // beside the program: a portable copy or a build
    UserConfigFolder,  // the user's own, as for a program installed into a system folder
};

// What is asked of the program's folder, in this order and only as far as
// needed: on Windows the second question makes a file.
struct ProgramFolderQuestions {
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
