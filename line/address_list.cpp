#include "line/address_list.h"

#include <QStringList>
#include <algorithm>

namespace qh {

std::optional<int> ListNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt takes "+5" and " 5"; only plain digits are a number here.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    return value;
}

Result<std::vector<std::uint8_t>, QString> ParseAddressList(const QString& text, const QString& option, int highest) {
    std::vector<std::uint8_t> addresses;
    std::vector<bool> taken(static_cast<std::size_t>(highest) + 1, false);
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const std::optional<int> first = ends.size() <= 2 ? ListNumber(ends.front()) : std::nullopt;
        const std::optional<int> last = ends.size() == 2 ? ListNumber(ends.back()) : first;
        const auto valid = [highest](const std::optional<int>& a) {
            return a && *a >= kLowestDeviceAddress && *a <= highest;
        };
        if (!valid(first) || !valid(last) || *last < *first) {
            return Failed{QStringLiteral("%1 takes addresses from %2 to %3 and ranges such as 10-20, separated by "
                                         "commas (got \"%4\")")
                              .arg(option)
                              .arg(kLowestDeviceAddress)
                              .arg(highest)
                              .arg(item)};
        }
        for (int address = *first; address <= *last; ++address) {
            if (taken[static_cast<std::size_t>(address)])
                return Failed{QStringLiteral("%1 names %2 twice").arg(option).arg(address)};
            taken[static_cast<std::size_t>(address)] = true;
            addresses.push_back(static_cast<std::uint8_t>(address));
        }
    }
    return addresses;
}

}  // namespace qh
