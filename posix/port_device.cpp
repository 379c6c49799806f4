#include "posix/port_device.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "process/module_paths.h"
#include "protocol/port_names.h"
#include "protocol/settings_place.h"

namespace qh {

namespace {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Absolute, and already as Qt would clean it: then every way Qt joins and
// tidies paths leaves it as it is, and so does the lock file's name made of it.
bool Clean(std::string_view path) {
    if (!path.starts_with('/')) return false;
    if (path == "/") return true;
    if (path.ends_with('/')) return false;
    std::size_t at = 1;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

std::optional<std::string> SettingsFolder(const SettingsPlaces& places) {
    const std::string& dir = places.programDir;
    const auto exists = [&](const char* name) {
        struct stat info {};
        return ::stat((dir + '/' + name).c_str(), &info) == 0;
    };
    const SettingsPlace place = SettingsPlaceFor({
        [&] { return exists(kInstalledMarker); },
        [&] { return exists(kCommSetName); },
        [&] { return ::access(dir.c_str(), W_OK) == 0; },
    });
    if (place == SettingsPlace::ProgramFolder) return dir;
    return XdgConfigFolder(places.home, places.xdgConfigHome);
}

}  // namespace

SettingsPlaces PlacesOfThisProcess() {
    return {RunningProgramDir(), Environment("HOME"), Environment("XDG_CONFIG_HOME")};
}

std::optional<LocalPort> LocalDevice(const PortName& port, const SettingsPlaces& places) {
    const ComPort* com = std::get_if<ComPort>(&port);
    if (!com) {
        const SerialDevice* serial = std::get_if<SerialDevice>(&std::get<Endpoint>(port));
        if (!serial || !Clean(serial->path)) return std::nullopt;
        return LocalPort{serial->path, serial->path, serial->rs485};
    }
    const int number = com->number;
    if (!Clean(places.programDir)) return std::nullopt;
    const std::optional<std::string> folder = SettingsFolder(places);
    if (!folder || !Clean(*folder)) return std::nullopt;
    PortEntryFacts facts;
    struct stat entry {};
    const std::string path = PortEntryPath(number, *folder);
    if (::lstat(path.c_str(), &entry) == 0) {
        facts.exists = true;
        facts.isLink = S_ISLNK(entry.st_mode);
        char text[1024];
        const ssize_t n = facts.isLink ? ::readlink(path.c_str(), text, sizeof text) : 0;
        if (n > 0) facts.linkText.assign(text, static_cast<std::size_t>(n));
    }
    facts.marks = PortMarksFound(number, *folder, [](const std::string& mark) {
        struct stat info {};
        return ::stat(mark.c_str(), &info) == 0;
    });
    const Result<Endpoint, UnusableLink> line = EndpointForPortEntry(number, *folder, facts);
    // A network line, or a link naming none: the commands' to reach or refuse.
    const SerialDevice* serial = line ? std::get_if<SerialDevice>(&*line) : nullptr;
    if (!serial) return std::nullopt;
    return LocalPort{serial->path, "COM" + std::to_string(number), serial->rs485};
}

}  // namespace qh
