#pragma once
// A poll's line behind a serial device server (tcp://): a connection that
// breaks, or cannot be made again, is tried again after the engine's backoff,
// beside the schedule, as the commands' network line does. Meanwhile every
// request is a port error of its own.

#include <functional>
#include <string>

#include "engine/reconnect_backoff.h"
#include "plain/tcp_line.h"

namespace qh {

class RedialingLine : public DescriptorLine {
public:
    // `line` is connected; `restored` is told each time it is connected again.
    RedialingLine(TcpLine& line, LineAddress address, std::function<void()> restored);

    int Fd() const override { return line_.Fd(); }
    std::int32_t Baud() const override { return line_.Baud(); }
    bool Paced() const override { return false; }
    void Discard() override { line_.Discard(); }
    std::string Write(const std::vector<std::uint8_t>& request) override;
    bool ReadWaiting(std::vector<std::uint8_t>& into, bool hungUp, std::string& error) override;
    bool Sleep(SteadyTime until, int stopFd) override;

private:
    void Broke();
    void Connected();
    // One wait of Sleep; false when stopped.
    bool WaitOnce(SteadyTime until, int stopFd);

    TcpLine& line_;
    LineAddress address_;
    std::function<void()> restored_;
    ReconnectBackoff backoff_;
    SteadyTime redialAt_{};
    SteadyTime connectUntil_{};
};

}  // namespace qh
