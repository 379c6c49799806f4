/*
 * Builds the texts of a poll run as strings and leaves the writing to the caller: a timestamped
 * line per poll, and a status line that overwrites itself on a terminal. An empty reading becomes
 * a dash in both.
 */
#include "oneshot/poll_texts.h"

#include <cstdio>
#include <ctime>

#include "protocol/numeric_text.h"

namespace qh {

namespace {

std::string_view OrDash(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

}  // namespace

std::string UtcTimeText(std::int64_t epochMs) {
    // The remainder is made non-negative so that times before 1970 round down: -1 gives ms 999 and
    // seconds -1, that is 23:59:59.999 on 31 December 1969.
    const std::int64_t ms = ((epochMs % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((epochMs - ms) / 1000);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

std::string PollLineText(const PolledLine& poll) {
    std::string line = UtcTimeText(poll.timeMs) + ' ' + std::to_string(poll.device) + ' ';
    line.append(poll.outcome).append(1, ' ').append(OrDash(poll.temperature)).append(1, ' ');
    line.append(OrDash(poll.humidity)).append(1, ' ');
    line += poll.roundTripMs ? FixedText(*poll.roundTripMs, 1) : std::string("-");
    return line + '\n';
}

std::string OneDeviceText(std::string_view temperature, std::string_view humidity) {
    std::string text(OrDash(temperature));
    text.append(" °C  ").append(OrDash(humidity)).append(" %");
    return text;
}

std::string StatusLineText(std::int64_t polls, std::int64_t answered, std::int64_t lost, std::string_view devices,
                           std::optional<double> rate) {
    // The carriage return here and the erase-to-end sequence at the close let each status line
    // replace the last, even a longer one. There is no newline, so the caller has to end the final
    // one.
    std::string text = "\rpolls " + std::to_string(polls) + "  answered " + std::to_string(answered) + "  lost " +
                       std::to_string(lost) + "  ";
    text.append(devices).append("  ");
    text += rate ? FixedText(*rate, 2) : std::string("-");
    return text + "/s\x1b[K";
}

}  // namespace qh
