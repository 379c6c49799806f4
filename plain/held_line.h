#pragma once
// The local serial line a plain command runs on, held as the full program
// holds it: the device its port names, the port's lock files, the terminal.

#include <cstdint>
#include <string>

#include "posix/port_device.h"
#include "posix/port_lock.h"
#include "posix/terminal_line.h"

namespace qh {

struct HeldLine {
    LocalPort port;
    PortLock lock;        // by the name given
    PortLock deviceLock;  // by the device, when the name is a link to it
    TerminalLine line;

    // False, with nothing sent, where the full program must open the port and
    // say what is wrong in its own words: held, stale, missing, forbidden, at
    // an unusual rate, or a port only it can name.
    bool Hold(const PortName& portName, std::int32_t baud);
    void Release();
};

}  // namespace qh
