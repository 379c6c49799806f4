#pragma once
// What a serial port's driver is asked beyond the terminal settings: the
// kernel's RS-485 mode (the transceiver's direction follows RTS) and low
// latency, set by both roads through SetUpDriver; and what can be read of a
// port without changing it (its RS-485 mode, a USB adapter's latency timer).

#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.h"

namespace qh {

struct DriverSetUp {
    bool lowLatency = false;  // the driver holds ASYNC_LOW_LATENCY now
};

// For a terminal just opened: low latency where the driver allows it (a
// refusal is quiet: it only shortens the waits), then, with `rs485`, the
// kernel's RS-485 mode with RTS on while sending and off after. A driver
// without that mode fails with the message that says so and what to do.
Result<DriverSetUp, std::string> SetUpDriver(int fd, bool rs485);

// The kernel's RS-485 mode as the driver holds it, read without a change
// (TIOCGRS485). A driver that does not answer has no such mode (the message
// says so, as SetUpDriver would); one that answers with the mode off may
// still refuse to turn it on, which only setting it shows.
struct Rs485Mode {
    bool enabled = false;
    bool rtsOnSend = false;
    bool rtsAfterSend = false;
};
Result<Rs485Mode, std::string> Rs485ModeOf(int fd);
// The same for a device by its path, opened without waiting for a carrier
// and closed again; a device that cannot be opened says why.
Result<Rs485Mode, std::string> Rs485ModeOfDevice(const std::string& devicePath);

// How many ms a USB adapter's latency timer holds received bytes back
// (ftdi_sio: 16 by default), from sysfs: <root>/class/tty/NAME/device/latency_timer
// or <root>/bus/usb-serial/devices/NAME/latency_timer, NAME being the
// device's own name behind any link (/dev/serial/by-id/..., ports/COMn).
// Nothing where the driver has no such timer or the path leads nowhere.
std::optional<int> LatencyTimerMs(std::string_view devicePath, std::string_view sysfsRoot = "/sys");

}  // namespace qh
