#include "cli/connection_options.h"

#include <QDir>

#include "cli/command_line.h"
#include "line/port_choice.h"
#include "engine/exchange_rules.h"
#include "engine/limits.h"
#include "line/address_list.h"
#include "line/transaction.h"
#include "protocol/port_names.h"
#include "serial/comm_set.h"
#include "serial/line_settings.h"

namespace qh::cli {

namespace {


// comm.set's choice of port and baud as the window makes it at start-up: both
// fields must read, a port outside the list stays closed, a rate of 0 is 9600.
struct SavedChoice {
    std::optional<int> port;
    std::optional<qint32> baud;
    QString problem;  // why the file gives no port
};

SavedChoice ReadSavedChoice(const QString& settingsFolder) {
    const QString path = QDir(settingsFolder).filePath(QString::fromLatin1(kCommSetName));
    const CommSetFields fields = ReadCommSet(path);
    SavedChoice choice;
    if (!fields.Complete()) {
        choice.problem = QStringLiteral("%1 is missing or does not hold \"<port>,<baud>\"").arg(path);
        return choice;
    }
    const std::int16_t rate = EffectiveRate(*fields.rate);
    if (ParseLineSettings(QString::number(rate) + QStringLiteral(",N,8,1")))
        choice.baud = rate;
    if (*fields.port < 1 || *fields.port > kListedPortCount) {
        choice.problem = QStringLiteral("%1 names port %2, outside COM1 to COM%3").arg(path).arg(*fields.port).arg(kListedPortCount);
        return choice;
    }
    if (!choice.baud) {
        choice.problem = QStringLiteral("%1 names baud rate %2, which no line takes").arg(path).arg(*fields.rate);
        return choice;
    }
    choice.port = *fields.port;
    return choice;
}

}  // namespace

void AddConnectionOptions(QCommandLineParser& parser, AddressForm form) { AddOptions(parser, ConnectionOptions(form)); }

Result<Connection, Failure> ReadConnection(const QCommandLineParser& parser, const QString& settingsFolder,
                                           std::vector<std::uint8_t>* addressList) {
    const OptionTable options = ConnectionOptions();
    Connection connection;

    const QString addressText = parser.value(QStringLiteral("address"));
    if (addressList && (addressText.contains(QLatin1Char(',')) || addressText.contains(QLatin1Char('-')))) {
        const auto list = ParseAddressList(addressText, QStringLiteral("--address"), kHighestDeviceAddress);
        if (!list) return Failed{UsageFailure(list.error())};
        *addressList = *list;
        // The list's own parse replaces the single number's below.
        connection.address = list->front();
    }

    if (!addressList || addressList->empty()) {
        const Parsed<qint64> address = RangeOption(parser, OptionNamed(options, "address"));
        if (!address) {
            if (addressText.trimmed() == QLatin1String("0"))
                return Failed{UsageFailure(address.error() + QStringLiteral("; 0 is the broadcast address, which no device answers"))};
            return Failed{UsageFailure(address.error())};
        }
        connection.address = static_cast<std::uint8_t>(*address);
        if (addressList) *addressList = {connection.address};
    }

    if (parser.isSet(QStringLiteral("timeout"))) {
        const Parsed<qint64> timeout = RangeOption(parser, OptionNamed(options, "timeout"));
        if (!timeout) return Failed{UsageFailure(timeout.error())};
        connection.timeoutMs = static_cast<int>(*timeout);
    }
    const Parsed<qint64> retries = RangeOption(parser, OptionNamed(options, "retries"));
    if (!retries) return Failed{UsageFailure(retries.error())};
    connection.retries = static_cast<int>(*retries);

    std::optional<qint64> baud;
    if (parser.isSet(QStringLiteral("baud"))) {
        const Parsed<qint64> given = RangeOption(parser, OptionNamed(options, "baud"));
        if (!given) return Failed{UsageFailure(given.error())};
        baud = *given;
    }

    const bool portGiven = parser.isSet(QStringLiteral("port"));
    const SavedChoice saved = (portGiven && baud) ? SavedChoice{} : ReadSavedChoice(settingsFolder);
    if (portGiven) {
        if (const auto set = SetPort(parser.value(QStringLiteral("port")), QStringLiteral("--port"), settingsFolder, connection);
            !set)
            return Failed{set.error()};
    } else if (saved.port) {
        if (const auto set = SetComPort(*saved.port, settingsFolder, connection); !set) return Failed{set.error()};
    } else {
        return Failed{UsageFailure(QStringLiteral("no port chosen: give --port COMn or --port PATH (such as /dev/ttyUSB0), "
                                                  "or save a port in the window (%1)")
                                       .arg(saved.problem))};
    }
    if (parser.isSet(QStringLiteral("rs485")))
        if (const auto set = SetRs485(QStringLiteral("--rs485"), connection); !set) return Failed{set.error()};
    connection.baud =
        baud ? static_cast<qint32>(*baud) : saved.baud.value_or(static_cast<qint32>(OptionNamed(options, "baud").fallback));
    return connection;
}

void AddPauseOptions(QCommandLineParser& parser) { AddOptions(parser, PauseOptions()); }

Result<void, Failure> ReadPauses(const QCommandLineParser& parser, Connection& connection) {
    const OptionTable options = PauseOptions();
    const Parsed<qint64> gap = RangeOption(parser, OptionNamed(options, "gap"));
    if (!gap) return Failed{UsageFailure(gap.error())};
    const Parsed<qint64> settle = RangeOption(parser, OptionNamed(options, "settle"));
    if (!settle) return Failed{UsageFailure(settle.error())};
    connection.pauses = {static_cast<int>(*gap), static_cast<int>(*settle)};
    return {};
}

}  // namespace qh::cli
