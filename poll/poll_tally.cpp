/*
 * Feeds each PollRecord to the counts as UTF-8 text with its time and flags, and keeps a copy of
 * the last one.
 */
#include "poll/poll_tally.h"

namespace qh {

void PollTally::Add(const PollRecord& record) {
    last_ = record;
    // These arrays own the bytes that the pointer and length pairs below refer to, so they must
    // live until counts_.Add returns.
    const QByteArray outcome = record.outcome.toUtf8();
    const QByteArray temperature = record.temperature.toUtf8();
    const QByteArray humidity = record.humidity.toUtf8();
    counts_.Add({record.time.toMSecsSinceEpoch(),
                 {outcome.constData(), static_cast<std::size_t>(outcome.size())},
                 {temperature.constData(), static_cast<std::size_t>(temperature.size())},
                 {humidity.constData(), static_cast<std::size_t>(humidity.size())},
                 record.temperatureInvalid,
                 record.humidityInvalid});
}

QString PollTally::Summary() const { return QString::fromStdString(counts_.Summary(reconnects_)); }

}  // namespace qh
