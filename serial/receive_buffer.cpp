#include "serial/receive_buffer.h"

#include <algorithm>

namespace qh {

ReceiveBuffer::Arrival ReceiveBuffer::Append(std::span<const std::uint8_t> bytes)
{
    const std::size_t room = limit_ - bytes_.size();
    const std::size_t kept = std::min(room, bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));

    Arrival arrival;
    if (threshold_ > 0 && bytes_.size() >= static_cast<std::size_t>(threshold_) && !receivePending_) {
        receivePending_ = true;
        arrival.raiseReceive = true;
    }
    if (bytes.size() > room && !overflowReported_) {
        overflowReported_ = true;
        arrival.reportOverflow = true;
    }
    return arrival;
}

bool ReceiveBuffer::TakeReceiveDue()
{
    receivePending_ = false;
    return threshold_ > 0 && bytes_.size() >= static_cast<std::size_t>(threshold_);
}

void ReceiveBuffer::Clear()
{
    bytes_.clear();
    overflowReported_ = false;
}

std::vector<std::uint8_t> ReceiveBuffer::TakeAll()
{
    std::vector<std::uint8_t> all;
    all.swap(bytes_);
    overflowReported_ = false;
    return all;
}

}  // namespace qh
