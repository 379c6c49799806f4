#include "oneshot/held_line.h"

#include <optional>

namespace qh {

bool HeldLine::Hold(const std::string& portName, std::int32_t baud) {
    const std::optional<LocalPort> found = LocalDevice(portName, PlacesOfThisProcess());
    if (!found) return false;
    const std::optional<std::string> lockPath = LockFilePath(found->device, LockFolders());
    if (!lockPath || !lock.Take(*lockPath)) return false;
    if (!line.Open(found->device, baud)) {
        lock.Release();
        return false;
    }
    port = *found;
    return true;
}

void HeldLine::Release() {
    line.Close();
    lock.Release();
}

}  // namespace qh
