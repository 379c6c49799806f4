#include "scan/scan_plan.h"

#include <QStringList>
#include <algorithm>

#include "engine/limits.h"

namespace qh {

namespace {

constexpr qint32 kLowestBaud = 1200;
constexpr int kHighestModbusAddress = 247;  // the highest a Modbus device may use
constexpr qint64 kRequestBytes = 8;
constexpr qint64 kBitsPerByte = 10;  // start, 8 data, stop

}  // namespace

int ProbeTimeoutMs(qint32 baud) {
    const qint64 bits = kRequestBytes * kBitsPerByte;
    return static_cast<int>((bits * 1000 + baud - 1) / baud) + kScanTurnaroundMs;
}

int ScanPlan::TimeoutAt(qint32 baud) const { return timeoutMs ? *timeoutMs : ProbeTimeoutMs(baud) + networkMs; }

Result<std::vector<qint32>, QString> ParseBaudList(const QString& text) {
    std::vector<qint32> bauds;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const std::optional<int> baud = ListNumber(item);
        if (!baud || *baud < kLowestBaud || *baud > kHighestBaud) {
            return Failed{QStringLiteral("--bauds takes rates from %1 to %2 separated by commas (got \"%3\")")
                              .arg(kLowestBaud)
                              .arg(kHighestBaud)
                              .arg(item)};
        }
        if (std::ranges::find(bauds, *baud) != bauds.end()) return Failed{QStringLiteral("--bauds names %1 twice").arg(*baud)};
        bauds.push_back(*baud);
    }
    return bauds;
}

Result<std::vector<std::uint8_t>, QString> ParseAddressList(const QString& text) {
    return qh::ParseAddressList(text, QStringLiteral("--addresses"), kHighestModbusAddress);
}

}  // namespace qh
