#include "posix/write_all.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "posix/descriptor_line.h"

namespace qh {

namespace {

// As the Qt road words a connection the server ended or reset.
constexpr const char* kRemoteClosed = "The remote host closed the connection";

ssize_t WriteSome(int fd, Descriptor kind, std::span<const std::uint8_t> bytes) {
    // A socket whose peer left must fail the write, not end the program.
    if (kind == Descriptor::Socket) return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace

std::string DescriptorError(Descriptor kind, int error) {
    if (kind == Descriptor::Socket && (error == ECONNRESET || error == EPIPE)) return kRemoteClosed;
    return std::strerror(error);
}

Result<void, WriteFault> WriteAll(int fd, Descriptor kind, std::span<const std::uint8_t> bytes, SteadyTime until,
                                  int stopFd) {
    while (!bytes.empty()) {
        const ssize_t n = WriteSome(fd, kind, bytes);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return Failed{WriteFault{"nothing was written"}};
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Failed{WriteFault{DescriptorError(kind, errno)}};
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const timespec left = TimeLeft(until);
        if (left.tv_sec == 0 && left.tv_nsec == 0) return Failed{WriteFault{"the line took no more bytes in time"}};
        const int ready = ::ppoll(fds, 2, &left, nullptr);
        if (ready < 0 && errno != EINTR) return Failed{WriteFault{DescriptorError(kind, errno)}};
        if (ready > 0 && fds[1].revents != 0) return Failed{WriteFault{"stopped", true}};
    }
    return {};
}

}  // namespace qh
