/*
 * Gives cpp-httplib blocking reads and writes with a time limit over a channel that never blocks.
 * A read first uses up the bytes that came with the head, then tries the channel and waits on the
 * socket between tries. What is left of those bytes goes back to the caller through Unread, for
 * the next request.
 */
#include "http/connection_stream.h"

#include <cstring>

#include "http/socket_io.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, Channel& channel, std::string arrived,
                                   std::chrono::milliseconds readTime, std::chrono::milliseconds writeTime)
    : sock_(sock), channel_(channel), arrived_(std::move(arrived)), readTime_(readTime), writeTime_(writeTime) {}

bool ConnectionStream::is_readable() const {
    // The wait comes last: bytes in arrived_ or held by the channel are off the socket already, so
    // polling for them could wait the whole read time for nothing.
    return taken_ < arrived_.size() || channel_.Buffered() || WaitReadable(sock_, readTime_);
}

bool ConnectionStream::is_writable() const { return WaitWritable(sock_, writeTime_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (taken_ < arrived_.size()) {
        // With 10 bytes arrived, 6 taken and room for 8, this gives 4 and returns without touching
        // the channel.
        const std::size_t n = std::min(size, arrived_.size() - taken_);
        std::memcpy(ptr, arrived_.data() + taken_, n);
        taken_ += n;
        return static_cast<ssize_t>(n);
    }
    // One deadline for the whole call: a retry waits only for what is left of it, so repeated
    // wakeups without data cannot stretch the read.
    const Clock::time_point deadline = Clock::now() + readTime_;
    for (;;) {
        const Io got = channel_.Receive(ptr, size);
        if (got.result == IoResult::Done) return static_cast<ssize_t>(got.bytes);
        if (got.result == IoResult::Closed) return 0;
        if (got.result == IoResult::Failed || !WaitReadable(sock_, Left(deadline))) return -1;
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    const Clock::time_point deadline = Clock::now() + writeTime_;
    for (;;) {
        const Io sent = channel_.Send(ptr, size);
        // May be fewer bytes than asked for; the caller sends the rest with another call, which
        // gets a fresh deadline.
        if (sent.result == IoResult::Done) return static_cast<ssize_t>(sent.bytes);
        if (sent.result == IoResult::Failed || !WaitWritable(sock_, Left(deadline))) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    SocketEnd end = PeerEnd(sock_);
    ip = std::move(end.address);
    port = end.port;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    SocketEnd end = LocalEnd(sock_);
    ip = std::move(end.address);
    port = end.port;
}

void ConnectionStream::ForStream(std::chrono::milliseconds writeTime, int sendBuffer) {
    writeTime_ = writeTime;
    SetSendBuffer(sock_, sendBuffer);
}

}  // namespace qh
