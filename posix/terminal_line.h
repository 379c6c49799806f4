#pragma once
// A local serial line on the terminal interface, set up as QtSerialPort sets
// it (raw, 8N1, no flow control, exclusive), and one exchange on it with the
// exchange engine's steps carried out with poll().

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posix/descriptor_line.h"

namespace qh {

// What a line that was hung up (a device gone, its other end closed) reports.
inline constexpr const char* kHungUp = "the device hung up";

class TerminalLine : public DescriptorLine {
public:
    TerminalLine() = default;
    ~TerminalLine() override;
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    // False, with nothing sent, when the device cannot be opened as a
    // terminal at this rate (only the rates the terminal interface names),
    // or, with rs485, when its driver refuses RS-485 mode (then Refusal()
    // says why, as the commands say it).
    bool Open(const std::string& device, std::int32_t baud, bool rs485 = false);
    void Close();
    const std::string& Refusal() const { return refusal_; }
    // Whether the driver took low latency (SetUpDriver).
    bool LowLatency() const { return lowLatency_; }

    int Fd() const override { return fd_; }
    std::int32_t Baud() const override { return baud_; }
    bool Paced() const override { return true; }
    void Discard() override;
    Result<void, WriteFault> Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) override;
    LineRead ReadWaiting(bool hungUp) override;

private:

    int fd_ = -1;
    std::int32_t baud_ = 9600;
    std::string refusal_;
    bool lowLatency_ = false;
};

}  // namespace qh
