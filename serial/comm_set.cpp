#include "serial/comm_set.h"

#include <QFile>
#include <QSaveFile>
#include <limits>

namespace qh {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

struct Field {
    std::string_view text;  // without the surrounding blanks
    char end = 0;           // ',' or '\n' (any line end); 0: the end of the bytes
};

// Takes one field from the front of `rest` and moves past its terminator.
Field TakeField(std::string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ',' && !IsLineEnd(rest[end])) ++end;
    Field field{rest.substr(0, end), end == rest.size() ? '\0' : rest[end] == ',' ? ',' : '\n'};
    std::size_t next = end;
    if (next < rest.size()) {
        const bool crlf = rest[next] == '\r' && next + 1 < rest.size() && rest[next + 1] == '\n';
        next += crlf ? 2 : 1;
    }
    rest.remove_prefix(next);
    while (!field.text.empty() && IsBlank(field.text.front())) field.text.remove_prefix(1);
    while (!field.text.empty() && IsBlank(field.text.back())) field.text.remove_suffix(1);
    return field;
}

// Sign and decimal digits, within 16 bits.
std::optional<std::int16_t> WholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768) return std::nullopt;  // stops long runs of digits early
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

CommSetFields ParseCommSet(std::string_view bytes, bool whole) {
    CommSetFields fields;
    std::string_view rest = bytes;

    if (rest.empty()) return fields;
    const Field port = TakeField(rest);
    if (port.end == '\0' && !whole) return fields;
    fields.port = WholeNumber(port.text);
    if (!fields.port) return fields;

    // After a comma the baud field is there, if only empty; after the last
    // line end there is none.
    if (port.end == '\0' || (port.end == '\n' && rest.empty())) return fields;
    const Field rate = TakeField(rest);
    if (rate.end == '\0' && !whole) return fields;
    fields.rate = rate.text.empty() ? std::optional<std::int16_t>(0) : WholeNumber(rate.text);
    return fields;
}

std::string FormatCommSet(std::int16_t port, std::int16_t rate) {
    return std::to_string(port) + "," + std::to_string(rate) + "\r\n";
}

std::int16_t EffectiveRate(std::int16_t saved) { return saved == 0 ? std::int16_t(9600) : saved; }

CommSetFields ReadCommSet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(static_cast<qint64>(kCommSetReadLimit) + 1);
    const bool whole = head.size() <= static_cast<qsizetype>(kCommSetReadLimit);
    const QByteArray bytes = whole ? head : head.left(static_cast<qsizetype>(kCommSetReadLimit));
    return ParseCommSet(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), whole);
}

bool WriteCommSet(const QString& path, std::int16_t port, std::int16_t rate) {
    const std::string line = FormatCommSet(port, rate);
    QSaveFile file(path);
    // Unbuffered: a short write on a full disk shows in write()'s count
    // instead of being lost in a flush that still lets commit() succeed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace qh
