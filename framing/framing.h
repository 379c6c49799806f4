#pragma once
// The framing of a line, chosen once from its Endpoint: what the engine asks
// to seal a request and to find its reply in what arrives. One Framing
// lives as long as its line is open, so that Modbus TCP's transaction ids
// run on across exchanges.

#include <cstdint>
#include <span>
#include <vector>

#include "framing/reply_search.h"
#include "protocol/endpoint.h"
#include "protocol/frames.h"
#include "protocol/reply_validation.h"

namespace qh {

enum class FramingKind : std::uint8_t {
    Rtu,        // a serial line, also behind tcp:// and rfc2217://
    ModbusTcp,  // modbus-tcp://
};

FramingKind FramingFor(const Endpoint& endpoint);

class Framing {
public:
    explicit Framing(FramingKind kind = FramingKind::Rtu) : kind_(kind) {}

    FramingKind Kind() const { return kind_; }
    // The bytes to write for `request`; on Modbus TCP under the next transaction
    // id. They stay here, unchanged, until the next Seal.
    const std::vector<std::uint8_t>& Seal(const Request& request);
    // The bytes of the request last sealed.
    const std::vector<std::uint8_t>& Sealed() const { return sent_; }
    // Whether what the line holds is dropped before a request goes out: an
    // RTU line cannot tell a late reply from the next one; Modbus TCP can,
    // unless its stream fell out of step.
    bool DropsBeforeSend() const { return kind_ == FramingKind::Rtu || outOfStep_; }
    // The reply to the request last sealed in what arrived since it went out.
    ReplySearch Find(const ReplyExpectation& expected, std::span<const std::uint8_t> received);
    // An attempt's bytes without a whole reply, from where its reply would begin.
    std::span<const std::uint8_t> Leftover(const ReplyExpectation& expected, std::span<const std::uint8_t> received) const;

private:
    FramingKind kind_;
    std::vector<std::uint8_t> sent_;
    std::uint16_t transaction_ = 0;
    bool outOfStep_ = false;
};

}  // namespace qh
