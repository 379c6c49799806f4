#include "poll/poll_console.h"

#include <QStringList>

#include "poll/bus_tally.h"

namespace qh {

namespace {

QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

void Write(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace

StatusLine::Shown& StatusLine::Of(const PollRecord& record) {
    for (Shown& shown : devices_)
        if (shown.device == record.device) return shown;
    devices_.push_back({record.device, DeviceLabel(record.device, record.name), {}, {}, {}});
    return devices_.back();
}

QString StatusLine::DevicesText() const {
    if (devices_.size() == 1)
        return QStringLiteral("%1 °C  %2 %").arg(OrDash(devices_.front().temperature), OrDash(devices_.front().humidity));
    QStringList parts;
    for (const Shown& shown : devices_) {
        if (shown.outcome == QLatin1String("answered"))
            parts << QStringLiteral("%1: %2 °C %3 %").arg(shown.label, OrDash(shown.temperature), OrDash(shown.humidity));
        else
            parts << QStringLiteral("%1: %2").arg(shown.label, shown.outcome);
    }
    return parts.join(QStringLiteral("  "));
}

bool StatusLine::Record(const PollRecord& record) {
    tally_.Add(record);
    Shown& shown = Of(record);
    shown.outcome = record.outcome;
    if (!record.temperature.isEmpty()) shown.temperature = record.temperature;
    if (!record.humidity.isEmpty()) shown.humidity = record.humidity;
    const std::optional<double> rate = tally_.Rate();
    // Carriage return, the line, then erase whatever an older, longer line left.
    Write(out_, QStringLiteral("\rpolls %1  answered %2  lost %3  %4  %5/s\x1b[K")
                    .arg(tally_.Polls())
                    .arg(tally_.Answered())
                    .arg(tally_.Lost())
                    .arg(DevicesText(), rate ? QString::number(*rate, 'f', 2) : QStringLiteral("-")));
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
