#pragma once
// A line behind a serial device server reached as tcp://ADDRESS:PORT (the
// frames as they are on the connection), held as a socket for the engine's
// exchange with poll().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "posix/descriptor_line.h"
#include "protocol/endpoint.h"

namespace qh {

class TcpLine : public DescriptorLine {
public:
    TcpLine() = default;
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    enum class Connect : std::uint8_t {
        Done,
        TimedOut,  // no answer within the wait
        Refused,   // any other failure: the full program says it in its words
    };
    // Only to an address written as numbers (a name would need a lookup
    // that no wait bounds); waits at most `waitMs`.
    Connect Open(const NetServer& server, std::int32_t baud, int waitMs);
    void Close();

    // Connecting without waiting: Begin, then once PendingFd() is writable
    // (poll's POLLOUT), Finish. False from either: no connection.
    bool Begin(const NetServer& server, std::int32_t baud);
    int PendingFd() const { return pending_; }
    bool Finish();
    bool Connected() const { return fd_ >= 0; }

    int Fd() const override { return fd_; }
    std::int32_t Baud() const override { return baud_; }
    bool Paced() const override { return false; }
    void Discard() override;
    Result<void, WriteFault> Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) override;
    LineRead ReadWaiting(bool hungUp) override;

protected:
    // Each new connection, before anything is sent on it: what a protocol
    // on top of the bytes opens its session with.
    virtual void OnConnected() {}
    // Once Open connected: a protocol on top may wait for its session.
    virtual void Settle() {}
    // The bytes as they are on the connection.
    Result<void, WriteFault> WireWrite(const std::vector<std::uint8_t>& bytes, SteadyTime until, int stopFd);
    LineRead WireRead(bool hungUp);

private:
    int fd_ = -1;
    int pending_ = -1;  // a connect under way
    std::int32_t baud_ = 9600;
};

}  // namespace qh
