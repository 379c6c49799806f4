#include "posix/terminal_line.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include "engine/exchange_rules.h"
#include "posix/serial_driver.h"

namespace qh {

namespace {

std::optional<speed_t> TerminalSpeed(std::int32_t baud) {
    struct Rate {
        std::int32_t baud;
        speed_t speed;
    };
    static constexpr Rate kRates[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& rate : kRates)
        if (rate.baud == baud) return rate.speed;
    return std::nullopt;
}

// A driver left at a custom divisor by an earlier program would not run at
// the standard rate asked for.
void ClearCustomDivisor(int fd) {
#ifdef __linux__
    serial_struct serial {};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_SPD_CUST)) {
        serial.flags &= ~ASYNC_SPD_CUST;
        serial.custom_divisor = 0;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
#else
    (void)fd;
#endif
}

}  // namespace

TerminalLine::~TerminalLine() { Close(); }

bool TerminalLine::Open(const std::string& device, std::int32_t baud, bool rs485) {
    Close();
    refusal_.clear();
    const std::optional<speed_t> speed = TerminalSpeed(baud);
    if (!speed) return false;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios terminal {};
    if (::tcgetattr(fd, &terminal) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&terminal);
    terminal.c_cflag |= CLOCAL | CREAD;
    terminal.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    terminal.c_cflag |= CS8;
    terminal.c_iflag &= ~(PARMRK | INPCK | IXON | IXOFF | IXANY);
    terminal.c_iflag |= IGNPAR;
    terminal.c_cc[VMIN] = 0;
    terminal.c_cc[VTIME] = 0;
    ClearCustomDivisor(fd);
    if (::cfsetispeed(&terminal, *speed) != 0 || ::cfsetospeed(&terminal, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &terminal) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    const Result<DriverSetUp, std::string> driver = SetUpDriver(fd, rs485);
    if (!driver) {
        refusal_ = driver.error();
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    lowLatency_ = driver->lowLatency;
    fd_ = fd;
    baud_ = baud;
    return true;
}

void TerminalLine::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

void TerminalLine::Discard() { ::tcflush(fd_, TCIFLUSH); }

Result<void, WriteFault> TerminalLine::Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) {
    return WriteAll(fd_, Descriptor::Terminal, request, until, stopFd);
}

LineRead TerminalLine::ReadWaiting(bool hungUp) {
    std::vector<std::uint8_t> taken;
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            taken.insert(taken.end(), buffer, buffer + n);
            if (static_cast<std::size_t>(n) < sizeof buffer) break;  // all there was
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN) break;
        return Failed{std::string(std::strerror(errno))};
    }
    // A terminal hung up stays readable, with nothing to read (VMIN 0 reads
    // an empty line as 0 bytes too): only poll() tells.
    if (hungUp && taken.empty()) return Failed{std::string(kHungUp)};
    return taken;
}

}  // namespace qh
