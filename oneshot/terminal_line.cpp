/*
 * Opens a serial terminal in raw mode and runs request and reply exchanges on it. Run() repeats
 * Attempt(), which flushes old input, sends the request and then alternates between waiting and
 * draining the descriptor until the expected reply is whole or its time is up. The descriptor is
 * non-blocking, so all waiting happens in poll() and ppoll(), where a stop descriptor can end it
 * early. Open() has to succeed before Run(), because the descriptor and the baud rate it stores
 * drive each read and each wire-time computation.
 */
#include "oneshot/terminal_line.h"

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

#include "oneshot/exchange_rules.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

// Only an exact match counts: 14400 has no entry, so it gives nullopt and Open() refuses it before
// touching the device.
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
    // A driver that does not know this ioctl fails it and is left as it is.
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_SPD_CUST)) {
        serial.flags &= ~ASYNC_SPD_CUST;
        serial.custom_divisor = 0;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
#else
    (void)fd;
#endif
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Rounded up, so 0.3 ms left becomes a wait of 1 ms; rounded down it would be 0, which Attempt()
// takes for time that has run out. A moment already past gives 0.
int MsLeft(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool TimeLeft(const LineExchange& exchange) { return !exchange.deadline || Clock::now() < *exchange.deadline; }

}  // namespace

TerminalLine::~TerminalLine() { Close(); }

bool TerminalLine::Open(const std::string& device, std::int32_t baud) {
    Close();
    const std::optional<speed_t> speed = TerminalSpeed(baud);
    if (!speed) return false;
    // O_NONBLOCK keeps open() from waiting for a carrier and later reads from blocking; O_NOCTTY
    // keeps the line from becoming the controlling terminal, whose hang-up would signal the
    // process.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios terminal {};
    if (::tcgetattr(fd, &terminal) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&terminal);
    // CLOCAL ignores the modem control lines, so a device wired without them still works; CREAD
    // turns the receiver on.
    terminal.c_cflag |= CLOCAL | CREAD;
    terminal.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    terminal.c_cflag |= CS8;
    terminal.c_iflag &= ~(PARMRK | INPCK | IXON | IXOFF | IXANY);
    terminal.c_iflag |= IGNPAR;
    // With both at 0 a read returns at once with whatever is there, which the drain loop in
    // ReadWaiting() relies on.
    terminal.c_cc[VMIN] = 0;
    terminal.c_cc[VTIME] = 0;
    ClearCustomDivisor(fd);
    if (::cfsetispeed(&terminal, *speed) != 0 || ::cfsetospeed(&terminal, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &terminal) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // Stored only after every setting was accepted, so a failed Open() leaves the object closed.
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

// Returns an empty string once all bytes are handed over, else the reason. A short write goes on
// from where it stopped, and an interrupted one is repeated.
std::string TerminalLine::SendAttempt(const std::vector<std::uint8_t>& request) {
    std::size_t done = 0;
    while (done < request.size()) {
        const ssize_t n = ::write(fd_, request.data() + done, request.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing was written";
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool TerminalLine::ReadWaiting(std::vector<std::uint8_t>& into, std::string& error) {
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            // A read that does not fill the buffer has emptied the queue, which saves a further
            // call: 300 waiting bytes take two reads, 256 and then 44.
            if (static_cast<std::size_t>(n) < sizeof buffer) return true;  // all there was
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes may mean an empty line or one hung up; Attempt() tells them apart by poll()'s
        // events.
        if (n == 0 || errno == EAGAIN) return true;
        error = std::strerror(errno);
        return false;
    }
}

bool SleepUntil(std::chrono::steady_clock::time_point until, int stopFd) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        if (left.count() <= 0) return true;
        // ppoll() skips a negative descriptor, so with -1 this is a plain sleep.
        pollfd stop{stopFd, POLLIN, 0};
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        const int ready = ::ppoll(&stop, 1, &timeout, nullptr);
        if (ready > 0) return false;
        // After a signal the loop computes the time left anew, so interruptions do not lengthen
        // the sleep. Other errors end it as if the time had passed.
        if (ready == 0 || errno != EINTR) return true;
    }
}

int TerminalLine::Wait(int waitMs, int stopFd, short& lineEvents, bool& stopped) const {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, waitMs);
    lineEvents = ready > 0 ? fds[0].revents : 0;
    // Any event counts, an error or hang-up on the stop descriptor included.
    stopped = ready > 0 && fds[1].revents != 0;
    return ready;
}

// The first attempt is made even when the deadline has passed; the conditions guard only the
// repeats. With retries 2 the count is tested as 1, 2 and 3, so the third attempt is the last.
LineExchangeResult TerminalLine::Run(const LineExchange& exchange) {
    LineExchangeResult result;
    do {
        Attempt(exchange, result);
    } while (result.portError.empty() && !result.stopped && WorthAnotherAttempt(result.outcome) &&
             result.attempts <= exchange.retries && TimeLeft(exchange));
    return result;
}

void TerminalLine::Attempt(const LineExchange& exchange, LineExchangeResult& result) {
    ++result.attempts;
    std::vector<std::uint8_t> received;
    // Whatever is left of an earlier reply must not be taken for this one.
    ::tcflush(fd_, TCIFLUSH);
    // Taken before the write, so both the timeout and the round trip include sending the request.
    const Clock::time_point sent = Clock::now();
    if (const std::string failure = SendAttempt(exchange.request); !failure.empty()) {
        result.portError = "cannot send the request: " + failure;
        return;
    }
    Clock::time_point lastByte = sent;
    Clock::time_point deadline = sent + std::chrono::milliseconds(exchange.timeoutMs);
    if (exchange.deadline) deadline = std::min(deadline, *exchange.deadline);
    bool paced = true;
    while (CompleteReplyLength(exchange.expected, received) == 0) {
        const std::size_t before = received.size();
        std::string error;
        bool hungUp = false;
        if (!received.empty() && paced) {
            // The rest of a reply at the line's pace costs one wake-up: slept
            // through where no arriving byte wakes the process, then taken.
            paced = false;
            // Done at most once per attempt, since paced is never set again. If bytes are still
            // missing afterwards, the loop falls back to poll() with the gap limit.
            if (!SleepUntil(Clock::now() + WireTime(MissingReplyBytes(exchange.expected, received), baud_),
                            exchange.stopFd)) {
                result.stopped = true;
                return;
            }
        } else {
            // The attempt's time for the first byte; then a reply that has
            // begun is read to its end while its pauses are short enough.
            const int waitMs = received.empty()
                                   ? MsLeft(deadline)
                                   : MsLeft(lastByte + std::chrono::milliseconds(
                                                           ReplyGapMs(exchange.expected, received.size(), baud_)));
            short lineEvents = 0;
            bool stopped = false;
            const int ready =
                waitMs > 0 ? Wait(waitMs, exchange.stopFd, lineEvents, stopped) : 0;
            // The wait is computed again from the same fixed moments, so signals cannot stretch
            // it.
            if (ready < 0 && errno == EINTR) continue;
            if (stopped) {
                result.stopped = true;
                return;
            }
            // One last look when the time is up: bytes that came in just then keep the reply going
            // instead of being lost.
            if (ready == 0 && !ReadWaiting(received, error)) {
                result.portError = error;
                break;
            }
            if (ready == 0 && received.size() == before) break;  // the time is up
            // A terminal hung up stays readable, with nothing to read (VMIN 0
            // reads an empty line as 0 bytes too): only poll() tells.
            hungUp = ready > 0 && (lineEvents & (POLLHUP | POLLERR));
        }
        if (!ReadWaiting(received, error)) {
            result.portError = error;
            break;
        }
        // Bytes that arrived before the hang-up are used first; the error is reported only when a
        // round brings nothing new.
        if (hungUp && received.size() == before) {
            result.portError = kHungUp;
            break;
        }
        // Each arrival restarts the allowed pause, so a long reply is limited by its gaps and not
        // by the attempt's timeout.
        if (received.size() > before) lastByte = Clock::now();
    }
    // Also reached after a timeout or a read failure, to judge the partial bytes. A failed send or
    // a stop returns earlier and leaves the outcome as it was, so portError and stopped have to be
    // looked at first.
    const ReplyCheck check = ValidateReply(exchange.expected, received);
    const std::size_t whole = CompleteReplyLength(exchange.expected, received);
    result.outcome = check.outcome;
    result.exceptionCode = check.exceptionCode;
    // Cut only after the check, which therefore still sees any bytes beyond the whole reply.
    if (whole != 0) received.resize(whole);
    result.roundTripMs = received.empty() ? std::nullopt : std::optional<double>(MsBetween(sent, lastByte));
    result.reply = std::move(received);
}

}  // namespace qh
