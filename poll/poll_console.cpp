/*
 * Prints a poll run to a stream in one of two forms. StatusLine adds each record to its tally,
 * updates what it keeps for that device and writes the whole line again, while PollLines writes
 * one line per record and keeps nothing but an error text. StatusLine lets the run go on whatever
 * becomes of its output; PollLines stops it when a write fails.
 */
#include "poll/poll_console.h"

#include <QStringList>

#include "plain/exit_codes.h"
#include "process/output_text.h"
#include "engine/poll_texts.h"
#include "poll/bus_tally.h"

namespace qh {

namespace {

QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

void Write(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    // A terminal stream is usually line buffered and the status line gets its newline only in
    // Finish, so without the flush it could stay unseen.
    std::fflush(out);
}

}  // namespace

// Appends an entry at a device's first poll, which fixes the order on the line. The reference
// holds only until the next append, as that may move the entries.
StatusLine::Shown& StatusLine::Of(const PollRecord& record) {
    for (Shown& shown : devices_)
        if (shown.device == record.device) return shown;
    devices_.push_back({record.device, DeviceLabel(record.device, record.name), {}, {}, {}});
    return devices_.back();
}

QString StatusLine::DevicesText() const {
    // Goes by the devices seen so far: a bus has the single-device form until its second device is
    // polled.
    if (devices_.size() == 1)
        return QString::fromStdString(OneDeviceText(devices_.front().temperature.toStdString(),
                                                    devices_.front().humidity.toStdString()));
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
    // An empty reading keeps the old one: after 25.30 and then a timeout, temperature is still
    // 25.30 while outcome says timeout.
    if (!record.temperature.isEmpty()) shown.temperature = record.temperature;
    if (!record.humidity.isEmpty()) shown.humidity = record.humidity;
    Write(out_, StatusLineText(tally_.Polls(), tally_.Answered(), tally_.Lost(), DevicesText().toStdString(),
                               tally_.Rate()));
    return true;
}

bool StatusLine::Finish() {
    // With no poll there is no line to end.
    if (tally_.Polls() > 0) Write(out_, "\n");
    return true;
}

bool PollLines::Record(const PollRecord& record) {
    const std::string outcome = record.outcome.toStdString();
    const std::string temperature = record.temperature.toStdString();
    const std::string humidity = record.humidity.toStdString();
    // These lines are the run's data: a pipe or file that takes no more ends the run.
    const std::optional<std::string> unwritten = WriteOut(
        out_, PollLineText({record.time.toMSecsSinceEpoch(), record.device, outcome, temperature, humidity,
                            record.roundTripMs}));
    if (!unwritten) return true;
    error_ = QString::fromStdString(*unwritten);
    return false;
}

int PollLines::exitCode() const { return kExitFile; }

}  // namespace qh
