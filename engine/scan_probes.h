#pragma once
// A scan's probes, decided here as every exchange is: how long each waits,
// which failures are asked again, and what a reply says about the line.
// At each rate the read-address request goes first: every sensor answers it,
// whatever its address. One clean reply names the only sensor there; garbled
// bytes mean several talked at once, and the addresses are then asked one by
// one; silence means nobody listens at that rate.

#include <cstdint>
#include <optional>

#include "engine/exchange.h"
#include "engine/line_pace.h"

namespace qh {

// Allowance for a sensor to start its reply once the request has left the
// wire. Kept short: it is paid once for every address that does not answer.
inline constexpr int kProbeTurnaroundMs = 15;
// What a probe on a tcp:// or rfc2217:// line waits more: a LAN's round trip
// is well within it; a slower network takes --timeout.
inline constexpr int kProbeNetworkMs = 30;

struct ProbeLine {
    std::optional<int> timeoutMs;  // --timeout; nothing: ProbeTimeoutMs at each rate
    int retries = 0;               // further attempts for a probe without a sound reply
    bool remote = false;           // behind the network
    FramingKind framing = FramingKind::Rtu;
    LinePauses pauses{};           // the gap before each probe and the settle time after opening
};

// The wire time of an 8-byte request at `baud`, rounded up, plus kProbeTurnaroundMs.
int ProbeTimeoutMs(std::int32_t baud);
// What one attempt of a probe waits at `baud` on `line`.
int ProbeWaitMs(const ProbeLine& line, std::int32_t baud);

// The read-address request. Asked again only after silence, as a reply may
// have been lost; a garbled one would come back garbled.
ExchangeOrder WhoIsThereProbe(const ProbeLine& line, std::int32_t baud);
// A one-register measurement query at `address`, asked again as any exchange is.
ExchangeOrder AddressProbe(const ProbeLine& line, std::int32_t baud, std::uint8_t address);

// Several: sound replies one after the other (their addresses in reply[0]
// and alsoAnswered); the addresses are then asked one by one, as after Garbled.
enum class LineAnswer : std::uint8_t { Silence, OneSensor, Several, Garbled };
// What the read-address probe's end says; with OneSensor, reply[0] is its address.
LineAnswer WhoIsThereAnswer(const ExchangeResult& result);
// Any sound reply from the address, an exception included, is a sensor.
bool SensorAnswered(const ExchangeResult& result);

}  // namespace qh
