#include "posix/serial_driver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qh {

namespace {

// What to do about it, for a user who gave --rs485 (or its key or mapping).
constexpr const char* kWithoutRs485 = "; wire the adapter's own direction control, or leave out --rs485";

std::string NoRs485Mode(const std::string& why) {
    return "the driver offers no RS-485 mode (" + why + ")" + kWithoutRs485;
}

// A driver without the ioctls answers ENOTTY (EINVAL from some older ones).
std::string Rs485Refusal(int error) {
    if (error == ENOTTY || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS)
        return NoRs485Mode(std::strerror(error));
    return std::string("the driver refused RS-485 mode (") + std::strerror(error) + ")";
}

#ifdef __linux__
// Quietly: a driver without the flag still carries every byte.
bool SetLowLatency(int fd) {
    serial_struct serial {};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
    if (serial.flags & ASYNC_LOW_LATENCY) return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

Result<void, std::string> EnableRs485(int fd) {
    // The driver's own settings (delays, receiving while sending) are kept;
    // a driver that can only be set starts from none.
    serial_rs485 mode {};
    if (::ioctl(fd, TIOCGRS485, &mode) != 0) mode = serial_rs485{};
    mode.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    mode.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(fd, TIOCSRS485, &mode) != 0) return Failed{Rs485Refusal(errno)};
    // The serial core hands back what it made of the request: a driver may
    // turn the mode off, or keep RTS up the other way round.
    if (!(mode.flags & SER_RS485_ENABLED)) return Failed{NoRs485Mode("it left the mode off")};
    if (!(mode.flags & SER_RS485_RTS_ON_SEND) || (mode.flags & SER_RS485_RTS_AFTER_SEND))
        return Failed{std::string("the driver's RS-485 mode cannot hold RTS on only while sending") + kWithoutRs485};
    return {};
}
#endif

// A sysfs attribute of one small whole number ("16\n"), 0 to 255.
std::optional<int> SmallNumberIn(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[16];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof text)) return std::nullopt;
    std::string_view value(text, static_cast<std::size_t>(n));
    if (value.ends_with('\n')) value.remove_suffix(1);
    if (value.empty() || value.size() > 3) return std::nullopt;
    int number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number > 255) return std::nullopt;
    return number;
}

}  // namespace

Result<DriverSetUp, std::string> SetUpDriver(int fd, bool rs485) {
    DriverSetUp setUp;
#ifdef __linux__
    setUp.lowLatency = SetLowLatency(fd);
    if (rs485)
        if (Result<void, std::string> set = EnableRs485(fd); !set) return Failed{set.error()};
#else
    (void)fd;
    if (rs485) return Failed{NoRs485Mode("this system has none")};
#endif
    return setUp;
}

Result<Rs485Mode, std::string> Rs485ModeOf(int fd) {
#ifdef __linux__
    serial_rs485 mode {};
    if (::ioctl(fd, TIOCGRS485, &mode) != 0) return Failed{Rs485Refusal(errno)};
    return Rs485Mode{(mode.flags & SER_RS485_ENABLED) != 0, (mode.flags & SER_RS485_RTS_ON_SEND) != 0,
                     (mode.flags & SER_RS485_RTS_AFTER_SEND) != 0};
#else
    (void)fd;
    return Failed{NoRs485Mode("this system has none")};
#endif
}

Result<Rs485Mode, std::string> Rs485ModeOfDevice(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failed{"cannot open " + devicePath + ": " + std::strerror(errno)};
    Result<Rs485Mode, std::string> mode = Rs485ModeOf(fd);
    ::close(fd);
    return mode;
}

std::optional<int> LatencyTimerMs(std::string_view devicePath, std::string_view sysfsRoot) {
    std::string device(devicePath);
    // By its own name: a by-id link or ports/COMn names it otherwise.
    if (char* real = ::realpath(device.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    const std::size_t slash = device.rfind('/');
    const std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::string root(sysfsRoot);
    for (const std::string& path : {root + "/class/tty/" + name + "/device/latency_timer",
                                    root + "/bus/usb-serial/devices/" + name + "/latency_timer"})
        if (const std::optional<int> ms = SmallNumberIn(path)) return ms;
    return std::nullopt;
}

}  // namespace qh
