/*
 * Lets RTU frames travel over Modbus TCP and strips an adapter's echo from incoming bytes. Both
 * classes keep state between calls, since a reply or an echo may arrive in pieces: Outgoing or
 * Sent sets up what the following Incoming calls are matched against.
 */
#include "framing/rtu_view.h"

#include "framing/mbap_framing.h"
#include "protocol/crc16.h"

namespace qh {

std::optional<std::vector<std::uint8_t>> RtuOverMbap::Outgoing(std::span<const std::uint8_t> frame) {
    // Unit, function code and a two-byte CRC make the shortest frame.
    if (frame.size() < 4 || !CrcHolds(frame)) return std::nullopt;
    const Request request{frame[0], {frame.begin() + 1, frame.end() - 2}};
    pending_.clear();  // what is left of earlier replies is theirs
    return MbapFrame(++transaction_, request);
}

std::vector<std::uint8_t> RtuOverMbap::Incoming(std::span<const std::uint8_t> wire) {
    pending_.insert(pending_.end(), wire.begin(), wire.end());
    std::vector<std::uint8_t> frames;
    std::size_t at = 0;
    for (;;) {
        const AduCut cut = CutAdu(std::span<const std::uint8_t>(pending_).subspan(at));
        if (cut.state == AduCut::State::Broken) {
            // Frames cut earlier in this call are still returned; the bytes from the bad header on
            // are lost.
            pending_.clear();
            return frames;
        }
        if (cut.state == AduCut::State::More) break;
        if (cut.transaction == transaction_) {
            const std::vector<std::uint8_t> rtu = RtuFormOf(cut.unit, cut.pdu);
            frames.insert(frames.end(), rtu.begin(), rtu.end());
        }
        at += cut.length;
    }
    // Only whole ADUs are removed; a partial one stays for the next call to complete.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}

void EchoFilter::Sent(std::span<const std::uint8_t> request) {
    request_.assign(request.begin(), request.end());
    matched_ = 0;
    // An empty request must not be watched for, as Incoming reads request_[matched_] at once.
    watching_ = !request_.empty();
}

std::vector<std::uint8_t> EchoFilter::Incoming(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t byte : bytes) {
        if (watching_ && byte == request_[matched_]) {
            if (++matched_ == request_.size()) Clear();  // the whole echo: dropped
            continue;
        }
        // After 01 04 00 was sent, incoming 01 04 02 holds back two bytes, then gives 01 04 before
        // 02. Clear must follow the insert, as it zeroes matched_.
        if (watching_) {
            // Not the echo after all: what was held back is the reply's.
            out.insert(out.end(), request_.begin(), request_.begin() + static_cast<std::ptrdiff_t>(matched_));
            Clear();
        }
        out.push_back(byte);
    }
    return out;
}

void EchoFilter::Clear() {
    matched_ = 0;
    watching_ = false;
}

}  // namespace qh
