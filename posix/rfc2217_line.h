#pragma once
// A line behind a serial device server reached by RFC 2217
// (rfc2217://ADDRESS:PORT): the Telnet session on the socket, opened on each
// connection with the remote port set to the rate asked for, 8N1, as the
// commands' RFC 2217 line does; the first connection waits for the
// server's confirmation of the rate.

#include "posix/tcp_line.h"
#include "protocol/telnet_codec.h"

namespace qh {

class Rfc2217Line final : public TcpLine {
public:
    void Discard() override;
    Result<void, WriteFault> Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) override;
    LineRead ReadWaiting(bool hungUp) override;

protected:
    void OnConnected() override;
    void Settle() override;

private:
    // The data among what came from the wire; the codec's answers go back.
    LineRead Take(bool hungUp);

    TelnetCodec codec_;
};

}  // namespace qh
