#include "poll/poll_tally.h"

#include <QStringList>
#include <algorithm>

namespace qh {

namespace {

// A read-out's text as a number, unless its register was invalid.
void AddReading(ReadingRange& range, const QString& text, bool invalid) {
    if (text.isEmpty() || invalid) return;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) range.Add(value);
}

QString RangeText(const QString& name, const ReadingRange& range, const QString& unit) {
    if (range.count == 0) return name + QStringLiteral(": no readings");
    return QStringLiteral("%1: min %2, mean %3, max %4%5")
        .arg(name)
        .arg(range.min, 0, 'f', 2)
        .arg(range.Mean(), 0, 'f', 2)
        .arg(range.max, 0, 'f', 2)
        .arg(unit);
}

}  // namespace

void ReadingRange::Add(double value) {
    min = count ? std::min(min, value) : value;
    max = count ? std::max(max, value) : value;
    sum += value;
    ++count;
}

void PollTally::Add(const PollRecord& record) {
    if (polls_ == 0) first_ = record.time;
    ++polls_;
    last_ = record;
    if (record.outcome != QLatin1String("answered")) {
        ++lost_[record.outcome];
        return;
    }
    ++answered_;
    AddReading(temperature_, record.temperature, record.temperatureInvalid);
    AddReading(humidity_, record.humidity, record.humidityInvalid);
}

std::optional<double> PollTally::Rate() const {
    const qint64 spanMs = polls_ >= 2 ? first_.msecsTo(last_.time) : 0;
    if (spanMs <= 0) return std::nullopt;
    return (polls_ - 1) * 1000.0 / static_cast<double>(spanMs);
}

QString PollTally::Summary() const {
    QStringList lostParts;
    for (const auto& [outcome, count] : lost_) lostParts << QStringLiteral("%1 %2").arg(outcome).arg(count);
    QString text = QStringLiteral("polls %1, answered %2, lost %3").arg(polls_).arg(answered_).arg(Lost());
    if (!lostParts.isEmpty()) text += QStringLiteral(" (%1)").arg(lostParts.join(QStringLiteral(", ")));
    text += QLatin1Char('\n') + RangeText(QStringLiteral("temperature"), temperature_, QStringLiteral(" °C"));
    text += QLatin1Char('\n') + RangeText(QStringLiteral("humidity"), humidity_, QStringLiteral(" %"));
    const std::optional<double> rate = Rate();
    text += QLatin1Char('\n') + (rate ? QStringLiteral("rate: %1 polls/s").arg(*rate, 0, 'f', 2) : QStringLiteral("rate: -"));
    if (reconnects_) text += QStringLiteral("\nreconnects: %1").arg(*reconnects_);
    return text + QLatin1Char('\n');
}

}  // namespace qh
