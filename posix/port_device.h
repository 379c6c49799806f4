#pragma once
// The device a port named on the command line reaches, found as the full
// program finds it: COMn through ports/COMn in the settings folder (beside
// the program, or ~/.config/qh7421d where that folder cannot be written),
// else /dev/ttyS(n-1); a path as it is. Nothing where only the full program
// can tell: a line behind the network, a path it would spell otherwise.

#include <optional>
#include <string>

#include "protocol/endpoint.h"

namespace qh {

// What the settings folder is found from.
struct SettingsPlaces {
    std::string programDir;                    // the program's own folder, resolved
    std::optional<std::string> home;           // $HOME
    std::optional<std::string> xdgConfigHome;  // $XDG_CONFIG_HOME
};
SettingsPlaces PlacesOfThisProcess();

struct LocalPort {
    std::string device;  // the path opened
    std::string name;    // as the full program names it: "COM3", or the path
    bool rs485 = false;  // the port's entry opens it in RS-485 mode
};
std::optional<LocalPort> LocalDevice(const PortName& port, const SettingsPlaces& places);

}  // namespace qh
