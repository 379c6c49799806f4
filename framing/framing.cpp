/*
 * Routes sealing and reply search to RTU or Modbus TCP by the kind chosen at construction. Seal
 * stores the bytes or transaction id that the later search depends on, so it has to come before
 * Find.
 */
#include "framing/framing.h"

#include "framing/mbap_framing.h"
#include "framing/rtu_framing.h"

namespace qh {

FramingKind FramingFor(const Endpoint& endpoint) {
    return std::holds_alternative<ModbusTcpServer>(endpoint) ? FramingKind::ModbusTcp : FramingKind::Rtu;
}

const std::vector<std::uint8_t>& Framing::Seal(const Request& request) {
    if (kind_ == FramingKind::Rtu) {
        sent_ = RtuFrame(request);
    } else {
        // A new request starts in step again, so DropsBeforeSend has to be consulted before Seal
        // clears the flag.
        outOfStep_ = false;
        // Ids start at 1 and wrap from 65535 to 0.
        sent_ = MbapFrame(++transaction_, request);
    }
    return sent_;
}

ReplySearch Framing::Find(const ReplyExpectation& expected, std::span<const std::uint8_t> received) {
    if (kind_ == FramingKind::Rtu) return FindRtuReply(expected, sent_, received);
    ReplySearch search = FindMbapReply(expected, transaction_, received);
    if (search.state == ReplySearch::State::Broken) outOfStep_ = true;
    return search;
}

std::span<const std::uint8_t> Framing::Leftover(const ReplyExpectation& expected,
                                                std::span<const std::uint8_t> received) const {
    if (kind_ == FramingKind::Rtu) return RtuLeftover(expected, sent_, received);
    return received;
}

}  // namespace qh
