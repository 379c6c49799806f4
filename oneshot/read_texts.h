#pragma once
// What a measurement reply shows and what `read` prints: its line, its JSON
// object and the words for a failed exchange, the same on both roads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/reply_validation.h"

namespace qh {

// What one reply gives, as the window would show it.
struct ReadingTexts {
    std::optional<std::uint16_t> register0;  // raw, in register order
    std::optional<std::uint16_t> register1;
    std::string temperature;  // the read-out's text; empty: the read-out stays unchanged
    std::string humidity;
    bool temperatureInvalid = false;  // its register held 65535
    bool humidityInvalid = false;
};
// A reply to a query of `length` registers from `start`, with the corrections.
ReadingTexts DecodeReadingTexts(std::span<const std::uint8_t> reply, std::uint8_t start, std::uint8_t length,
                                const std::string& tempOffset, const std::string& humOffset);

// "temperature 21.50 °C  humidity 40.00 %\n", "-" for a read-out left alone.
std::string ReadLine(const ReadingTexts& readings);

struct ReadSource {
    int device = 1;
    std::string_view port;  // as the user named it
    std::int32_t baud = 9600;
};
// One JSON object and a newline; null where the read-out would stay unchanged.
std::string ReadJson(const ReadSource& source, const ReadingTexts& readings, double roundTripMs);

// How an exchange ended, as far as its words need.
struct ExchangeEnd {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::uint8_t exceptionCode = 0;
    std::span<const std::uint8_t> reply;  // the last attempt's bytes
    int attempts = 0;
    std::string_view portError;  // the line failed
};
// "exception 02 (illegal data address)", "timeout", ...
std::string OutcomeWords(ReplyOutcome outcome, std::uint8_t exceptionCode);
// Why an exchange gave no readings, for the error message.
std::string FailureWords(const ExchangeEnd& end, int device, int timeoutMs);

}  // namespace qh
