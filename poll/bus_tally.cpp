/*
 * Sorts poll records into one tally per device address while also adding each to a common tally.
 * Devices are found by linear search and appended when first seen, which fixes their order in the
 * summary. The name shown is the one in a device's first record.
 */
#include "poll/bus_tally.h"

#include <QStringList>

namespace qh {

QString DeviceLabel(int device, const QString& name) {
    return name.isEmpty() ? QString::number(device) : QStringLiteral("%1 (%2)").arg(name).arg(device);
}

void BusTally::Add(const PollRecord& record) {
    all_.Add(record);
    for (Entry& entry : devices_) {
        if (entry.address == record.device) return entry.tally.Add(record);
    }
    devices_.push_back({record.device, record.name, {}});
    devices_.back().tally.Add(record);
}

const PollTally* BusTally::Device(int address) const {
    for (const Entry& entry : devices_)
        if (entry.address == address) return &entry.tally;
    return nullptr;
}

QString BusTally::Summary() const {
    const QString reconnects = reconnects_ ? QStringLiteral("reconnects: %1\n").arg(*reconnects_) : QString();
    // A single device needs no heading or totals; without devices the empty common tally speaks.
    if (devices_.size() <= 1) return (devices_.empty() ? all_.Summary() : devices_.front().tally.Summary()) + reconnects;
    QString text;
    for (const Entry& entry : devices_) {
        text += QStringLiteral("device %1:\n").arg(DeviceLabel(entry.address, entry.name));
        for (const QString& line : entry.tally.Summary().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    // Just the first line of the common summary, without its line end, fits the totals line.
    const QString totals = all_.Summary().section(QLatin1Char('\n'), 0, 0);
    return text + QStringLiteral("all %1 devices: %2\n").arg(devices_.size()).arg(totals) + reconnects;
}

}  // namespace qh
