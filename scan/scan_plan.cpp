#include "scan/scan_plan.h"

#include <QStringList>
#include <algorithm>

#include "engine/limits.h"
#include "line/address_list.h"

namespace qh {

namespace {

constexpr qint32 kLowestBaud = 1200;

}  // namespace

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

}  // namespace qh
