#pragma once
// A line played to the exchange engine on a virtual clock: what comes when,
// and what the engine makes of it, without a process or a timer.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/exchange.h"
#include "protocol/crc16.h"

namespace qh::test {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

inline Bytes WithCrc(Bytes bytes) {
    const std::uint16_t crc = Crc16Value(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

inline Bytes Part(const Bytes& bytes, std::size_t from, std::size_t count = 99) {
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(std::min(bytes.size(), from + count))};
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Corrupt(Bytes bytes) {
    bytes.back() ^= 0x01;
    return bytes;
}

// Bytes that arrive `atMs` after an attempt's request went out.
struct Arrival {
    int atMs;
    Bytes bytes;
};

struct Played {
    ExchangeResult result;
    double endMs = 0;    // when the engine said done
    int wakes = 0;       // calls of Woke: the driver's wake-ups
    int sends = 0;
    std::vector<double> sentMs;  // when each request went out
    bool dropped = false;  // the driver was told to drop what the line held before a send
};

// A driver on a virtual clock: each attempt meets its own arrivals (none
// past the list: silence).
inline Played Play(ExchangeOrder order, bool paced, std::int32_t baud, const std::vector<std::vector<Arrival>>& attempts,
                   Framing framing = Framing(FramingKind::Rtu)) {
    const SteadyTime zero{};
    SteadyTime now = zero;
    ExchangeEngine engine(std::move(order), baud, paced, framing);
    Played played;
    std::vector<Arrival> pending;
    SteadyTime sentAt = zero;
    ExchangeStep step = engine.Start();
    while (step.what != ExchangeStep::Do::Done) {
        if (step.what == ExchangeStep::Do::Send) {
            pending = played.sends < static_cast<int>(attempts.size()) ? attempts[played.sends] : std::vector<Arrival>{};
            ++played.sends;
            played.sentMs.push_back(std::chrono::duration<double, std::milli>(now - zero).count());
            played.dropped = played.dropped || step.dropFirst;
            sentAt = now;
            step = engine.Sent(now);
            continue;
        }
        const auto due = [&](const Arrival& a) { return sentAt + milliseconds(a.atMs); };
        if (step.wakeOnInput && !pending.empty() && due(pending.front()) < step.until) {
            now = std::max(now, due(pending.front()));
        } else {
            now = std::max(now, step.until);
        }
        Bytes arrived;
        while (!pending.empty() && due(pending.front()) <= now) {
            arrived.insert(arrived.end(), pending.front().bytes.begin(), pending.front().bytes.end());
            pending.erase(pending.begin());
        }
        ++played.wakes;
        step = engine.Woke(arrived, now);
    }
    played.result = engine.Result();
    played.endMs = std::chrono::duration<double, std::milli>(now - zero).count();
    return played;
}

}  // namespace qh::test
