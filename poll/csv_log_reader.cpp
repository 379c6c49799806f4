#include "poll/csv_log_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qh {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;  // several lines per read, and far more than one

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

std::string_view Unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

// Empty: no reading. Otherwise a finite number, or the row is unreadable.
bool ParseReading(std::string_view field, std::optional<double>& value)
{
    if (field.empty()) {
        value.reset();
        return true;
    }
    double parsed = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool IsWhole(std::string_view field)
{
    if (field.empty())
        return true;  // registers are empty when no reply came
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

std::string_view WithoutCr(std::string_view line)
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
    if (!month || *month < 1 || *month > 12 || !Expect(text, pos, '-'))
        return std::nullopt;
    const auto day = Digits(text, pos, 2);
    if (!day || *day < 1 || *day > DaysInMonth(*year, *month))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
        return std::nullopt;
    ++pos;
    const auto hour = Digits(text, pos, 2);
    if (!hour || *hour > 23 || !Expect(text, pos, ':'))
        return std::nullopt;
    const auto minute = Digits(text, pos, 2);
    if (!minute || *minute > 59 || !Expect(text, pos, ':'))
        return std::nullopt;
    const auto second = Digits(text, pos, 2);
    if (!second || *second > 60)  // 60: a leap second, counted as the next one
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

    const std::int64_t days = DaysFromCivil(*year, unsigned(*month), unsigned(*day));
    const std::int64_t seconds =
        days * 86400 + *hour * 3600 + *minute * 60 + *second - std::int64_t(offsetMinutes) * 60;
    return seconds * 1000 + ms;
}

bool IsLogHeader(std::string_view line) { return WithoutCr(line) == kCsvLogHeader; }

std::optional<LogRow> ParseLogRow(std::string_view line)
{
    line = WithoutCr(line);
    std::array<std::string_view, 8> fields;
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = line.find(',');
        if (count == fields.size())
            return std::nullopt;  // too many fields
        fields[count++] = Unquoted(line.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    if (count != fields.size())
        return std::nullopt;

    LogRow row;
    const auto time = ParseRfc3339Ms(fields[0]);
    if (!time)
        return std::nullopt;
    row.timeMs = *time;
    const std::string_view device = fields[1];
    const auto [end, ec] = std::from_chars(device.data(), device.data() + device.size(), row.device);
    if (ec != std::errc() || end != device.data() + device.size() || row.device < 0 || row.device > 255)
        return std::nullopt;
    if (!IsWhole(fields[2]) || !IsWhole(fields[3]))
        return std::nullopt;
    if (!ParseReading(fields[4], row.temperature) || !ParseReading(fields[5], row.humidity))
        return std::nullopt;
    // A read-out shows a reading with two decimals; a bare "0" is what it
    // shows for an invalid register (65535), which is no reading at all.
    if (fields[4] == "0")
        row.temperature.reset();
    if (fields[5] == "0")
        row.humidity.reset();
    const std::string_view outcome = fields[6];
    if (outcome.empty())
        return std::nullopt;
    row.answered = outcome == "answered";
    if (!row.answered) {
        // A lost poll has no readings, whatever the columns say.
        row.temperature.reset();
        row.humidity.reset();
    }
    std::optional<double> roundTrip;
    if (!ParseReading(fields[7], roundTrip))
        return std::nullopt;
    return row;
}

CsvLogReader::CsvLogReader(std::istream& in) : in_(in), buffer_(kBufferSize) {}

bool CsvLogReader::Next(LogRow& row)
{
    std::string_view line;
    bool tooLong = false;
    while (NextLine(line, tooLong)) {
        if (!tooLong) {
            if (auto parsed = ParseLogRow(line)) {
                row = *parsed;
                ++rows_;
                return true;
            }
            if (WithoutCr(line).empty() || IsLogHeader(line))
                continue;
        }
        Skip();
    }
    return false;
}

void CsvLogReader::Skip()
{
    ++skipped_;
    if (firstSkipped_.size() < kSkippedLinesKept)
        firstSkipped_.push_back(lineNumber_);
}

bool CsvLogReader::Fill()
{
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    in_.read(buffer_.data() + end_, std::streamsize(buffer_.size() - end_));
    const auto got = std::size_t(in_.gcount());
    end_ += got;
    if (got == 0)
        eof_ = true;
    return got > 0;
}

bool CsvLogReader::NextLine(std::string_view& line, bool& tooLong)
{
    bool discarding = false;  // inside a line too long to keep
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        if (const void* newline = std::memchr(start, '\n', available)) {
            const auto length = std::size_t(static_cast<const char*>(newline) - start);
            tooLong = discarding || length > kMaxLineLength;
            line = std::string_view(start, length);
            begin_ += length + 1;
            ++lineNumber_;
            return true;
        }
        if (eof_) {
            if (available == 0 && !discarding)
                return false;
            tooLong = discarding || available > kMaxLineLength;
            line = std::string_view(start, available);
            begin_ = end_;
            ++lineNumber_;
            return true;
        }
        if (available > kMaxLineLength) {
            discarding = true;
            begin_ = end_ = 0;
        }
        Fill();
    }
}

}  // namespace qh
