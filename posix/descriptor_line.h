#pragma once
// The exchange engine's steps carried out with poll() on a line that a
// plain command holds as a descriptor: a terminal, or a socket to a serial
// device server.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/exchange.h"
#include "posix/write_all.h"

namespace qh {

// What a read of the line took, or why the line failed.
using LineRead = Result<std::vector<std::uint8_t>, std::string>;

// What the exchange needs of such a line.
class DescriptorLine {
public:
    virtual ~DescriptorLine() = default;
    virtual int Fd() const = 0;
    virtual std::int32_t Baud() const = 0;
    // A local serial line: a reply comes at the wire's pace.
    virtual bool Paced() const = 0;
    // Drops what was received and not yet taken.
    virtual void Discard() = 0;
    // The whole request, waiting for the line to take it until `until` or
    // until `stopFd` (-1: none) becomes readable.
    virtual Result<void, WriteFault> Write(const std::vector<std::uint8_t>& request, SteadyTime until, int stopFd) = 0;
    // What waits (perhaps nothing), or why the line failed.
    // `hungUp`: poll() saw the line hang up with nothing left to read.
    virtual LineRead ReadWaiting(bool hungUp) = 0;
    // Between exchanges: sleeps until `until`, false when `stopFd` (-1:
    // none) became readable first. A line with work of its own (connecting
    // again) does it meanwhile.
    virtual bool Sleep(SteadyTime until, int stopFd);
};

// What is left until `until`, for ppoll(); none once it has passed.
timespec TimeLeft(SteadyTime until);

// Sleeps until `until`; false when `stopFd` (-1: none) became readable first.
bool SleepUntil(SteadyTime until, int stopFd);

// One exchange in the line's `framing`; a readable `stopFd` (-1: none) gives up at once.
ExchangeResult RunExchange(DescriptorLine& line, Framing& framing, ExchangeOrder order, int stopFd);

}  // namespace qh
