#include "protocol/settings_place.h"

namespace qh {

SettingsPlace SettingsPlaceFor(const ProgramFolderQuestions& ask) {
    if (ask.installed()) return SettingsPlace::UserConfigFolder;
    return ask.holdsCommSet() || ask.writable() ? SettingsPlace::ProgramFolder : SettingsPlace::UserConfigFolder;
}

std::optional<std::string> XdgConfigFolder(const std::optional<std::string>& home,
                                           const std::optional<std::string>& xdgConfigHome) {
    if (xdgConfigHome && !xdgConfigHome->empty()) return *xdgConfigHome + "/qh7421d";
    if (home && !home->empty()) return *home + "/.config/qh7421d";
    return std::nullopt;
}

}  // namespace qh
