#pragma once
// The receive side of the serial control without the port: a bounded byte
// buffer, the receive threshold, and the decisions of when a receive event or
// an overflow event is due. The control feeds it what the port delivers and
// raises or queues the events it asks for; nothing here touches Qt or the OS,
// so it can be driven directly by tests and fuzzers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qh {

class ReceiveBuffer {
public:
    explicit ReceiveBuffer(std::size_t limit) : limit_(limit) {}

    // What the owner has to raise after bytes arrived, receive event first.
    struct Arrival {
        bool raiseReceive = false;    // raise one receive event now (at most one is pending)
        bool reportOverflow = false;  // once until the buffer is emptied
    };

    // Keeps as many of the bytes as fit below the limit and drops the rest.
    Arrival Append(std::span<const std::uint8_t> bytes);

    // Called when the receive event is delivered: clears the pending mark and
    // tells whether the event is still due. A request may have emptied the
    // buffer or switched events off meanwhile (when the owner delivers it
    // later); then it is stale.
    bool TakeReceiveDue();

    // Empties the buffer and re-arms the overflow report.
    void Clear();
    // All buffered bytes, removed (as Clear).
    std::vector<std::uint8_t> TakeAll();

    std::size_t Count() const { return bytes_.size(); }
    std::size_t Limit() const { return limit_; }
    // 0: no receive events. Takes effect with the next bytes that arrive.
    void SetThreshold(int count) { threshold_ = count; }
    int Threshold() const { return threshold_; }
    bool ReceivePending() const { return receivePending_; }

private:
    std::size_t limit_;
    std::vector<std::uint8_t> bytes_;
    int threshold_ = 0;
    bool receivePending_ = false;    // a receive event is due, not yet delivered
    bool overflowReported_ = false;  // re-armed when the buffer is emptied
};

}  // namespace qh
