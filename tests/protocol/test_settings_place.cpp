// The one rule for the settings folder, which the window, the commands and
// the plain road each feed with what their own system says.
#include <gtest/gtest.h>

#include "protocol/settings_place.h"

namespace qh {
namespace {

TEST(SettingsPlaceFor, AnInstalledProgramUsesTheUsersFolderElseItsOwnServesWhileItHoldsCommSetOrCanBeWritten) {
    struct Case {
        const char* name;
        bool installed;
        bool holdsCommSet;
        bool writable;
        SettingsPlace place;
        int writeProbes;  // a probe makes a file on Windows: none when an earlier answer decides
    } cases[] = {
        {"portable copy with its settings", false, true, true, SettingsPlace::ProgramFolder, 0},
        {"copy in a read-only folder, comm.set put beside it", false, true, false, SettingsPlace::ProgramFolder, 0},
        {"fresh build folder", false, false, true, SettingsPlace::ProgramFolder, 1},
        {"read-only folder without the package's mark", false, false, false, SettingsPlace::UserConfigFolder, 1},
        {"installed, run by a user", true, false, false, SettingsPlace::UserConfigFolder, 0},
        {"installed, run by root, who may write there", true, false, true, SettingsPlace::UserConfigFolder, 0},
        {"installed, an old comm.set left beside it", true, true, true, SettingsPlace::UserConfigFolder, 0},
    };
    for (const Case& c : cases) {
        int probes = 0;
        const SettingsPlace place = SettingsPlaceFor({
            [&] { return c.installed; },
            [&] { return c.holdsCommSet; },
            [&] {
                ++probes;
                return c.writable;
            },
        });
        EXPECT_EQ(place, c.place) << c.name;
        EXPECT_EQ(probes, c.writeProbes) << c.name;
    }
}

TEST(XdgConfigFolder, XdgConfigHomeBeforeHomeAndNothingWithoutEither) {
    using Text = std::optional<std::string>;
    struct Case {
        Text home;
        Text xdgConfigHome;
        Text folder;
    } cases[] = {
        {"/home/u", std::nullopt, "/home/u/.config/qh7421d"},
        {"/home/u", "/srv/cfg", "/srv/cfg/qh7421d"},
        {"/home/u", "", "/home/u/.config/qh7421d"},  // set but empty counts as unset
        {std::nullopt, "/srv/cfg", "/srv/cfg/qh7421d"},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgConfigFolder(c.home, c.xdgConfigHome), c.folder)
            << c.home.value_or("<unset>") << " / " << c.xdgConfigHome.value_or("<unset>");
}

}  // namespace
}  // namespace qh
