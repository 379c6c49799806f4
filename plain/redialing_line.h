#pragma once
// A poll's line behind a serial device server: a connection that breaks,
// or cannot be made again, is tried again when the engine's redial says,
// beside the schedule, as the commands' network line does. Meanwhile every
// request is a port error of its own.

#include <functional>
#include <optional>
#include <string>

#include "engine/redial.h"
#include "posix/tcp_line.h"

namespace qh {

class RedialingLine : public DescriptorLine {
public:
    // `line` is connected; `restored` is told each time it is connected again.
    RedialingLine(TcpLine& line, Endpoint endpoint, std::function<void()> restored);

    int Fd() const override { return line_.Fd(); }
    std::int32_t Baud() const override { return line_.Baud(); }
    bool Paced() const override { return false; }
    void Discard() override { line_.Discard(); }
    Result<void, WriteFault> Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) override;
    LineRead ReadWaiting(bool hungUp) override;
    bool Sleep(SteadyTime until, int stopFd) override;

private:
    void Broke();
    void Connected();
    // Does what the redial engine asks for.
    void Follow(const Redial::Step& step);
    // One wait of Sleep; false when stopped.
    bool WaitOnce(SteadyTime until, int stopFd);

    TcpLine& line_;
    Endpoint endpoint_;
    std::function<void()> restored_;
    Redial redial_;
    std::optional<SteadyTime> wakeAt_;
};

}  // namespace qh
