#include "engine/poll_texts.h"

#include <chrono>
#include <cstdio>

#include "protocol/numeric_text.h"

namespace qh {

namespace {

std::string_view OrDash(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

// `width` decimal digits of `value` at `at`, zero-padded.
void PutDigits(std::string& text, std::size_t at, std::size_t width, unsigned value) {
    for (std::size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string UtcTimeText(std::int64_t epochMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(epochMs)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> clock(time - day);
    const int year = static_cast<int>(date.year());
    // Every poll line starts with one: digits by hand, not printf's parser.
    if (year < 0 || year > 9999) {  // never from a clock; printf shows it as before
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year, static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                      static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                      static_cast<int>(clock.subseconds().count()));
        return text;
    }
    std::string text = "0000-00-00T00:00:00.000Z";
    PutDigits(text, 0, 4, static_cast<unsigned>(year));
    PutDigits(text, 5, 2, static_cast<unsigned>(date.month()));
    PutDigits(text, 8, 2, static_cast<unsigned>(date.day()));
    PutDigits(text, 11, 2, static_cast<unsigned>(clock.hours().count()));
    PutDigits(text, 14, 2, static_cast<unsigned>(clock.minutes().count()));
    PutDigits(text, 17, 2, static_cast<unsigned>(clock.seconds().count()));
    PutDigits(text, 20, 3, static_cast<unsigned>(clock.subseconds().count()));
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
    std::string text = "\rpolls " + std::to_string(polls) + "  answered " + std::to_string(answered) + "  lost " +
                       std::to_string(lost) + "  ";
    text.append(devices).append("  ");
    text += rate ? FixedText(*rate, 2) : std::string("-");
    return text + "/s\x1b[K";
}

}  // namespace qh
