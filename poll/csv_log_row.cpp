#include "poll/csv_log_row.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace qh {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[std::size_t(m - 1)];
}

// Exactly `count` digits at text[pos]; advances pos.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t count)
{
    if (text.size() < pos + count)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool Expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// The range checks every form of a time shares, in two halves: the day's
// start and the time into it; nothing when out of range.
inline std::optional<std::int64_t> DayStartMs(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400000;
}

inline std::optional<std::int64_t> TimeOfDayMs(int hour, int minute, int second, int ms)
{
    if (hour > 23 || minute > 59 || second > 60)  // 60: a leap second, counted as the next one
        return std::nullopt;
    return std::int64_t(hour * 3600 + minute * 60 + second) * 1000 + ms;
}

inline std::optional<std::int64_t> CivilMs(int year, int month, int day, int hour, int minute, int second, int ms,
                                           int offsetMinutes)
{
    const auto dayStart = DayStartMs(year, month, day);
    const auto timeOfDay = TimeOfDayMs(hour, minute, second, ms);
    if (!dayStart || !timeOfDay)
        return std::nullopt;
    return *dayStart + *timeOfDay - std::int64_t(offsetMinutes) * 60000;
}

inline std::string_view Unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

// A number as the log writes it, "-12.34": a sign, at most 15 digits and a
// point. Its digits as a whole number and the power of ten are then both
// exact in a double, and their quotient is rounded once: the same double
// from_chars gives, without its general case. Nothing for any other form.
inline std::optional<double> PlainDecimal(std::string_view text)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    const std::size_t first = i;
    std::int64_t whole = 0;
    std::size_t digits = 0;
    std::size_t point = 0;  // digits after the point
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(text[i])) - '0';
        if (d <= 9) {
            if (++digits > 15) return std::nullopt;  // before `whole` could overflow
            whole = whole * 10 + d;
            point += seenPoint;
        } else if (text[i] == '.' && !seenPoint && i > first) {
            seenPoint = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || (seenPoint && point == 0))
        return std::nullopt;
    const double value = double(whole) / kPowers[point];
    return first ? -value : value;
}

// Empty: no reading. Otherwise a finite number, or the row is unreadable.
inline bool ParseReading(std::string_view field, std::optional<double>& value)
{
    if (field.empty()) {
        value.reset();
        return true;
    }
    if (const auto plain = PlainDecimal(field)) {
        value = *plain;
        return true;
    }
    double parsed = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

inline bool IsWhole(std::string_view field)
{
    if (field.empty())
        return true;  // registers are empty when no reply came
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

// The places of the first `most` commas of `text` into `at`; their count,
// or most + 1 when there are more. Eight bytes at a time: rows differ in
// where their commas fall, so a branch per byte guesses wrong often.
std::size_t FindCommas(std::string_view text, std::size_t* at, std::size_t most)
{
    std::size_t count = 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2Cu;
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            const std::uint64_t v = word ^ kCommas;  // a zero byte where a comma is
            std::uint64_t zeros = ~(((v & kLow7) + kLow7) | v | kLow7);  // its top bit, exactly
            for (; zeros != 0; zeros &= zeros - 1) {
                if (count == most)
                    return most + 1;
                at[count++] = i + std::size_t(std::countr_zero(zeros)) / 8;
            }
        }
    }
    for (; i < text.size(); ++i) {
        if (text[i] != ',')
            continue;
        if (count == most)
            return most + 1;
        at[count++] = i;
    }
    return count;
}

inline std::string_view WithoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::int64_t> ParseRfc3339Ms(std::string_view text)
{
    std::size_t pos = 0;
    const auto year = Digits(text, pos, 4);
    if (!year || !Expect(text, pos, '-'))
        return std::nullopt;
    const auto month = Digits(text, pos, 2);
    if (!month || !Expect(text, pos, '-'))
        return std::nullopt;
    const auto day = Digits(text, pos, 2);
    if (!day)
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
        return std::nullopt;
    ++pos;
    const auto hour = Digits(text, pos, 2);
    if (!hour || !Expect(text, pos, ':'))
        return std::nullopt;
    const auto minute = Digits(text, pos, 2);
    if (!minute || !Expect(text, pos, ':'))
        return std::nullopt;
    const auto second = Digits(text, pos, 2);
    if (!second)
        return std::nullopt;

    int ms = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            if (digits < 3)
                ms = ms * 10 + (text[pos] - '0');
        }
        if (digits == 0)
            return std::nullopt;
        for (; digits < 3; ++digits)
            ms *= 10;
    }

    int offsetMinutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        const auto oh = Digits(text, pos, 2);
        if (!oh || *oh > 23 || !Expect(text, pos, ':'))
            return std::nullopt;
        const auto om = Digits(text, pos, 2);
        if (!om || *om > 59)
            return std::nullopt;
        offsetMinutes = sign * (*oh * 60 + *om);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return CivilMs(*year, *month, *day, *hour, *minute, *second, ms, offsetMinutes);
}

namespace {

// The log's own form "YYYY-MM-DDTHH:MM:SS.mmmZ": every place looked at
// without a branch, then one test. False for any other form.
bool IsLogForm(std::string_view text)
{
    if (text.size() != 24)
        return false;
    static constexpr std::size_t kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    static constexpr std::pair<std::size_t, char> kMarks[] = {{4, '-'},  {7, '-'},  {10, 'T'}, {13, ':'},
                                                              {16, ':'}, {19, '.'}, {23, 'Z'}};
    unsigned other = 0;
    for (const std::size_t i : kDigits)
        other |= unsigned(unsigned(static_cast<unsigned char>(text[i])) - '0' > 9);
    for (const auto& [i, mark] : kMarks)
        other |= unsigned(text[i] != mark);
    return other == 0;
}

inline int LogFormDigits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (text[at + i] - '0');
    return value;
}

}  // namespace

std::optional<std::int64_t> ParseLogTimeMs(std::string_view text) { return LogTimeReader().Read(text); }

std::optional<std::int64_t> LogTimeReader::Read(std::string_view text)
{
    if (!IsLogForm(text))
        return ParseRfc3339Ms(text);
    if (!known_ || std::memcmp(text.data(), date_, sizeof date_) != 0) {
        const auto dayStart =
            DayStartMs(LogFormDigits(text, 0, 4), LogFormDigits(text, 5, 2), LogFormDigits(text, 8, 2));
        if (!dayStart)
            return std::nullopt;
        std::memcpy(date_, text.data(), sizeof date_);
        dayStartMs_ = *dayStart;
        known_ = true;
    }
    const auto timeOfDay = TimeOfDayMs(LogFormDigits(text, 11, 2), LogFormDigits(text, 14, 2),
                                       LogFormDigits(text, 17, 2), LogFormDigits(text, 20, 3));
    if (!timeOfDay)
        return std::nullopt;
    return dayStartMs_ + *timeOfDay;
}

bool IsLogHeader(std::string_view line) { return WithoutCr(line) == kCsvLogHeader; }

bool IsBlankLine(std::string_view line) { return WithoutCr(line).empty(); }

bool ReadLogRow(std::string_view line, LogRow& row, LogTimeReader& times)
{
    line = WithoutCr(line);
    constexpr std::size_t kFields = 8;
    std::size_t ends[kFields];
    if (FindCommas(line, ends, kFields - 1) != kFields - 1)
        return false;  // too few or too many fields
    ends[kFields - 1] = line.size();
    const auto field = [&](std::size_t k) {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1] + 1;
        return Unquoted(line.substr(begin, ends[k] - begin));
    };

    const auto time = times.Read(field(0));
    if (!time)
        return false;
    row.timeMs = *time;
    const std::string_view device = field(1);
    const auto [deviceEnd, ec] = std::from_chars(device.data(), device.data() + device.size(), row.device);
    if (ec != std::errc() || deviceEnd != device.data() + device.size() || row.device < 0 || row.device > 255)
        return false;
    if (!IsWhole(field(2)) || !IsWhole(field(3)))
        return false;
    const std::string_view temperature = field(4);
    const std::string_view humidity = field(5);
    if (!ParseReading(temperature, row.temperature) || !ParseReading(humidity, row.humidity))
        return false;
    // A read-out shows a reading with two decimals; a bare "0" is what it
    // shows for an invalid register (65535), which is no reading at all.
    if (temperature == "0")
        row.temperature.reset();
    if (humidity == "0")
        row.humidity.reset();
    const std::string_view outcome = field(6);
    if (outcome.empty())
        return false;
    row.answered = outcome == "answered";
    if (!row.answered) {
        // A lost poll has no readings, whatever the columns say.
        row.temperature.reset();
        row.humidity.reset();
    }
    std::optional<double> roundTrip;
    return ParseReading(field(7), roundTrip);
}

std::optional<LogRow> ParseLogRow(std::string_view line)
{
    LogRow row;
    LogTimeReader times;
    if (!ReadLogRow(line, row, times))
        return std::nullopt;
    return row;
}

}  // namespace qh
