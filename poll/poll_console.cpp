#include "poll/poll_console.h"

namespace qh {

namespace {

QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

void Write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace

bool StatusLine::Record(const PollRecord& record) {
    tally_.Add(record);
    if (!record.temperature.isEmpty()) temperature_ = record.temperature;
    if (!record.humidity.isEmpty()) humidity_ = record.humidity;
    const std::optional<double> rate = tally_.Rate();
    // Carriage return, the line, then erase whatever an older, longer line left.
    Write(out_, QStringLiteral("\rpolls %1  answered %2  lost %3  %4 °C  %5 %  %6/s\x1b[K")
                    .arg(tally_.Polls())
                    .arg(tally_.Answered())
                    .arg(tally_.Lost())
                    .arg(OrDash(temperature_), OrDash(humidity_),
                         rate ? QString::number(*rate, 'f', 2) : QStringLiteral("-")));
    return true;
}

bool StatusLine::Finish() {
    if (tally_.Polls() > 0) Write(out_, QStringLiteral("\n"));
    return true;
}

bool PollLines::Record(const PollRecord& record) {
    Write(out_, QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                    .arg(record.time.toUTC().toString(Qt::ISODateWithMs))
                    .arg(record.device)
                    .arg(record.outcome, OrDash(record.temperature), OrDash(record.humidity),
                         record.roundTripMs ? QString::number(*record.roundTripMs, 'f', 1) : QStringLiteral("-")));
    return true;
}

}  // namespace qh
