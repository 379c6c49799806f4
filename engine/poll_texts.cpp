#include "engine/poll_texts.h"

#include <charconv>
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

constexpr std::size_t kUtcTimeLen = 24;  // "2026-12-16T08:30:00.050Z"

// The time of `epochMs` into `text`, when its year has four digits.
bool PutUtcTime(std::string& text, std::size_t at, std::int64_t epochMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(epochMs)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> clock(time - day);
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) return false;
    // Every poll line starts with one: digits by hand, not printf's parser.
    text.replace(at, kUtcTimeLen, "0000-00-00T00:00:00.000Z");
    PutDigits(text, at + 0, 4, static_cast<unsigned>(year));
    PutDigits(text, at + 5, 2, static_cast<unsigned>(date.month()));
    PutDigits(text, at + 8, 2, static_cast<unsigned>(date.day()));
    PutDigits(text, at + 11, 2, static_cast<unsigned>(clock.hours().count()));
    PutDigits(text, at + 14, 2, static_cast<unsigned>(clock.minutes().count()));
    PutDigits(text, at + 17, 2, static_cast<unsigned>(clock.seconds().count()));
    PutDigits(text, at + 20, 3, static_cast<unsigned>(clock.subseconds().count()));
    return true;
}

}  // namespace

std::string UtcTimeText(std::int64_t epochMs) {
    std::string text(kUtcTimeLen, '0');
    if (PutUtcTime(text, 0, epochMs)) return text;
    // never from a clock; printf shows it as before
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(epochMs)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> clock(time - day);
    char shown[48];
    std::snprintf(shown, sizeof shown, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return shown;
}

std::string PollLineText(const PolledLine& poll) {
    // One string of the line's own size: a poll line costs one allocation.
    char device[16];
    const auto deviceEnd = std::to_chars(device, device + sizeof device, poll.device).ptr;
    const std::string roundTrip = poll.roundTripMs ? FixedText(*poll.roundTripMs, 1) : std::string("-");
    const std::string_view parts[] = {std::string_view(device, static_cast<std::size_t>(deviceEnd - device)),
                                      poll.outcome, OrDash(poll.temperature), OrDash(poll.humidity), roundTrip};
    std::size_t size = kUtcTimeLen + 1;
    for (const std::string_view part : parts) size += part.size() + 1;
    std::string line;
    line.reserve(size);
    line.resize(kUtcTimeLen);
    if (!PutUtcTime(line, 0, poll.timeMs)) line = UtcTimeText(poll.timeMs);
    for (const std::string_view part : parts) line.append(1, ' ').append(part);
    line += '\n';
    return line;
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
