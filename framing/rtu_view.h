#pragma once
// A line seen as an RTU line by a program that frames its own requests (the
// window): its frames go out framed as the line needs and what comes back is
// given as RTU frames, as an adapter or a gateway in between would do it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qh {

// Modbus TCP under RTU frames: each frame whose CRC holds goes out under a
// new transaction id; of what comes back only the reply to the last one is
// given, in RTU form. A stream out of step is dropped.
class RtuOverMbap {
public:
    // Nothing for bytes that are no whole RTU frame: a gateway could not forward them.
    std::optional<std::vector<std::uint8_t>> Outgoing(std::span<const std::uint8_t> frame);
    std::vector<std::uint8_t> Incoming(std::span<const std::uint8_t> wire);
    void Clear() { pending_.clear(); }

private:
    std::uint16_t transaction_ = 0;
    std::vector<std::uint8_t> pending_;
};

// An adapter's echo taken off, as one with echo suppression does: after a
// request, the bytes that repeat it at the head of what comes are dropped.
// Bytes that only begin as the request does are given on at the first that
// differs, in their order.
class EchoFilter {
public:
    void Sent(std::span<const std::uint8_t> request);
    std::vector<std::uint8_t> Incoming(std::span<const std::uint8_t> bytes);
    void Clear();

private:
    std::vector<std::uint8_t> request_;
    std::size_t matched_ = 0;  // of the request, held back
    bool watching_ = false;
};

}  // namespace qh
