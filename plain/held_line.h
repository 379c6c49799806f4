#pragma once
// The local serial line a plain command runs on, held as the full program
// holds it: the device its port names, the port's lock files, the terminal.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/result.h"
#include "posix/port_device.h"
#include "posix/port_lock.h"
#include "posix/terminal_line.h"

namespace qh {

struct HeldLine {
    LocalPort port;
    PortLock lock;        // by the name given
    PortLock deviceLock;  // by the device, when the name is a link to it
    TerminalLine line;

    // Nothing, with nothing sent, where the full program must open the port
    // and say what is wrong in its own words: held, stale, missing, forbidden,
    // at an unusual rate, or a port only it can name. A failure (kind Line,
    // in the commands' words) where the driver refuses the RS-485 mode that
    // `rs485` or the port's entry asks for.
    std::optional<Result<void, Failure>> Hold(const PortName& portName, std::int32_t baud, bool rs485);
    void Release();
};

}  // namespace qh
