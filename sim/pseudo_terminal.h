#pragma once
// A pseudo-terminal in raw mode. The simulator talks on the master side; the
// slave side is the serial port that the tool opens. We keep one slave
// descriptor open ourselves so that the master never sees a hang-up (EIO)
// while the tool closes and reopens the port.

#include <string>

#include "protocol/result.h"

namespace qh::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Opens a new pair, or says why not.
    Result<void, std::string> Open();

    int MasterFd() const { return master_; }
    int SlaveFd() const { return slave_; }  // for reading the opener's line settings
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A symbolic link to the pseudo-terminal that lasts as long as this object.
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink();

    // Creates parent folders and the link; refuses when anything, a link
    // too, is already at path. The destructor removes only its own link.
    Result<void, std::string> Create(const std::string& path, const std::string& target);

private:
    std::string path_;
    std::string target_;
};

}  // namespace qh::sim
