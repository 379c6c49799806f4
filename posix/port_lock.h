#pragma once
// The lock file a serial port is held by, made as QtSerialPort makes it, so
// that the window and the Qt commands see a port held by a one-shot read as
// busy, and the other way round: LCK..<device> in the first lock folder that
// can be used, created exclusively with its contents at once, flock()ed while
// held, and holding the lines QLockFile writes (pid, program, host, machine
// id, boot id).

#include <optional>
#include <string>
#include <vector>

namespace qh {

// "/dev/ttyUSB0" → "LCK..ttyUSB0", "/home/u/ports/COM1" → "LCK.._home_u_ports_COM1".
std::string LockFileName(const std::string& device);

// The first of `folders` that is readable and either holds the lock file or
// can be written; nothing when none can.
std::optional<std::string> LockFilePath(const std::string& device, const std::vector<std::string>& folders);
// The folders QtSerialPort looks in, in its order.
std::vector<std::string> LockFolders();

// The device behind links (a ports/COMn entry, /dev/serial/by-id/...), whose
// lock is taken beside the name's, so that one device is one port whatever
// name each program opens it by. Nothing when the name is the device itself
// or leads nowhere.
std::optional<std::string> DeviceBehindLink(const std::string& name);

// What a lock file holds for this process.
std::string LockFileContents();

// Who holds `device`, for a person to read: "pid 1234 (minicom)", from the
// port's lock file, else from a process that has it open; nothing when no
// one can be found (another user's processes are not readable).
std::optional<std::string> PortHolder(const std::string& device);

class PortLock {
public:
    PortLock() = default;
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // False when the file exists (held, or stale: the full program judges
    // that) or cannot be made.
    bool Take(const std::string& path);
    void Release();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace qh
