#include "cli/connection_options.h"

#include <QDir>

#include "cli/option_values.h"
#include "engine/exchange_rules.h"
#include "line/address_list.h"
#include "line/transaction.h"
#include "protocol/port_names.h"
#include "serial/comm_set.h"
#include "serial/line_settings.h"
#include "transport/line_url.h"
#include "ports/port_map.h"

namespace qh::cli {

namespace {

constexpr int kHighestPort = 255;  // the serial control's port numbers
constexpr qint32 kDefaultBaud = 9600;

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

void AddConnectionOptions(QCommandLineParser& parser, AddressForm form) {
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("The serial port: COM1 to COM255 as the window numbers them, a device path, or a line "
                                     "behind the network: tcp://HOST:PORT (a device server's raw TCP port) or "
                                     "rfc2217://HOST:PORT (Telnet, the remote port's rate set from here)."),
                      QStringLiteral("COMn|PATH|URL")});
    parser.addOption({QStringLiteral("baud"),
                      QStringLiteral("Baud rate (usually 4800, 9600, 14400 or 19200). On tcp:// the device server sets the rate; "
                                     "--baud then only gives the wire times the default timeout is computed from."),
                      QStringLiteral("N")});
    if (form == AddressForm::List)
        parser.addOption({QStringLiteral("address"),
                          QStringLiteral("Bus address of the device, 1 to 255 (default 1), or a list of devices on the "
                                         "line such as 1,5,9 or 1-10, asked in turn."),
                          QStringLiteral("LIST")});
    else
        parser.addOption({QStringLiteral("address"), QStringLiteral("Bus address of the device, 1 to 255 (default 1)."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("Wait at most MS ms for a reply, 1 to 600000 (default: the wire time of request and reply at the baud rate "
                                     "plus %1 ms, plus %2 ms on tcp:// and rfc2217:// for the network). On those, connecting may also "
                                     "take MS ms (default %3 ms).")
                          .arg(kTurnaroundMs)
                          .arg(kNetworkAllowanceMs)
                          .arg(kConnectWaitMs),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("retries"), QStringLiteral("Ask again up to N times after no or a bad reply, 0 to 100 (default 0)."),
                      QStringLiteral("N")});
}

QString ConnectionHelp() {
    return QStringLiteral(
               "Without --port or --baud, the port and baud rate saved by the window in \"comm.set\" are used\n"
               "(a saved rate of 0 means 9600; without comm.set --baud defaults to 9600). The line is always\n"
               "8 data bits, no parity, 1 stop bit. A reply that has begun is always read to its end: the\n"
               "device may pause up to %1 ms plus the wire time of the missing bytes between bytes.\n")
        .arg(kTurnaroundMs);
}

bool SetPort(const QString& text, const QString& label, const QString& settingsFolder, Connection& connection,
             QString& error) {
    if (text.isEmpty()) {
        error = QStringLiteral("%1 must be COM1 to COM%2 or a device path (got \"\")").arg(label).arg(kHighestPort);
        return false;
    }
    if (const std::optional<int> number = ComPortNumber(text.toStdString())) {
        if (*number < 1 || *number > kHighestPort) {
            error = QStringLiteral("%1 COMn must be COM1 to COM%2 (got \"%3\")").arg(label).arg(kHighestPort).arg(text);
            return false;
        }
        connection.device = DeviceForPort(*number, settingsFolder);
        connection.portName = QStringLiteral("COM%1").arg(*number);
    } else if (LooksLikeUrl(text)) {
        const std::optional<LineUrl> url = ParseLineUrl(text, error);
        if (!url) {
            error = QStringLiteral("%1 %2").arg(label, error);
            return false;
        }
        connection.device = url->Text();
        connection.portName = url->Text();
    } else {
        connection.device = text;
        connection.portName = text;
    }
    return true;
}

std::optional<Connection> ReadConnection(const QCommandLineParser& parser, const QString& settingsFolder, QString& error,
                                         std::vector<std::uint8_t>* addressList) {
    Connection connection;

    const QString addressText = parser.value(QStringLiteral("address"));
    if (addressList && (addressText.contains(QLatin1Char(',')) || addressText.contains(QLatin1Char('-')))) {
        const auto list = ParseAddressList(addressText, QStringLiteral("--address"), kHighestAddress, error);
        if (!list) return std::nullopt;
        *addressList = *list;
        // The list's own parse replaces the single number's below.
        connection.address = list->front();
    }

    if (!addressList || addressList->empty()) {
        const std::optional<qint64> address = RangeOption(parser, QStringLiteral("address"), 1, kHighestAddress, 1, error);
        if (!address) {
            if (addressText.trimmed() == QLatin1String("0"))
                error += QStringLiteral("; 0 is the broadcast address, which no device answers");
            return std::nullopt;
        }
        connection.address = static_cast<std::uint8_t>(*address);
        if (addressList) *addressList = {connection.address};
    }

    if (parser.isSet(QStringLiteral("timeout"))) {
        const std::optional<qint64> timeout = RangeOption(parser, QStringLiteral("timeout"), 1, kLongestTimeoutMs, 0, error);
        if (!timeout) return std::nullopt;
        connection.timeoutMs = static_cast<int>(*timeout);
    }
    const std::optional<qint64> retries = RangeOption(parser, QStringLiteral("retries"), 0, kMostRetries, 0, error);
    if (!retries) return std::nullopt;
    connection.retries = static_cast<int>(*retries);

    std::optional<qint64> baud;
    if (parser.isSet(QStringLiteral("baud"))) {
        baud = RangeOption(parser, QStringLiteral("baud"), 1, kHighestBaud, 0, error);
        if (!baud) return std::nullopt;
    }

    const bool portGiven = parser.isSet(QStringLiteral("port"));
    const SavedChoice saved = (portGiven && baud) ? SavedChoice{} : ReadSavedChoice(settingsFolder);
    if (portGiven) {
        if (!SetPort(parser.value(QStringLiteral("port")), QStringLiteral("--port"), settingsFolder, connection, error))
            return std::nullopt;
    } else if (saved.port) {
        connection.device = DeviceForPort(*saved.port, settingsFolder);
        connection.portName = QStringLiteral("COM%1").arg(*saved.port);
    } else {
        error = QStringLiteral("no port chosen: give --port COMn or --port PATH (such as /dev/ttyUSB0), "
                               "or save a port in the window (%1)")
                    .arg(saved.problem);
        return std::nullopt;
    }
    connection.baud = baud ? static_cast<qint32>(*baud) : saved.baud.value_or(kDefaultBaud);
    return connection;
}

}  // namespace qh::cli
