// qh7421d-cli scan: which sensors are on the line, at which address and rate.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "line/address_list.h"
#include "line/serial_line.h"
#include "options/scan_options.h"
#include "scan/scan_console.h"
#include "scan/scan_output.h"
#include "scan/scan_plan.h"
#include "scan/scanner.h"

namespace qh::cli {

namespace {

// RunScan gets this whole or not at all: ReadCommandLine fills it once the options have been read,
// and returns a failure instead when one is bad.
struct ScanCommandLine {
    Connection connection;
    ScanPlan plan;
    bool json = false;
};

// --bauds, or --baud as a list of one; --addresses likewise.
Parsed<QString> ListOption(const QCommandLineParser& parser, const QString& list, const QString& single) {
    // The conflict is checked before a value is read, so --baud 9600 beside --bauds 4800,9600 is
    // refused and neither quietly wins.
    if (parser.isSet(single) && parser.isSet(list))
        return Failed{QStringLiteral("give --%1 or --%2, not both").arg(single, list)};
    // With neither given this reads the list option, so the default from the option table applies.
    return parser.value(parser.isSet(single) ? single : list);
}

Result<ScanCommandLine, Failure> ReadCommandLine(const QCommandLineParser& parser) {
    ScanCommandLine line;
    // No address list is passed, so --address is read as a single number here; ListOption reads
    // the same option again for the plan.
    Result<Connection, Failure> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Failed{connection.error()};
    // Writes into the connection held by the Result, so it has to come before the copy below.
    if (const Result<void, Failure> pauses = ReadPauses(parser, *connection); !pauses) return Failed{pauses.error()};
    line.connection = *connection;

    const Parsed<QString> baudText = ListOption(parser, QStringLiteral("bauds"), QStringLiteral("baud"));
    if (!baudText) return Failed{UsageFailure(baudText.error())};
    const Result<std::vector<qint32>, QString> bauds = ParseBaudList(*baudText);
    if (!bauds) return Failed{UsageFailure(bauds.error())};
    const Parsed<QString> addressText = ListOption(parser, QStringLiteral("addresses"), QStringLiteral("address"));
    if (!addressText) return Failed{UsageFailure(addressText.error())};
    const Result<std::vector<std::uint8_t>, QString> addresses =
        ParseAddressList(*addressText, QStringLiteral("--addresses"), kHighestDeviceAddress);
    if (!addresses) return Failed{UsageFailure(addresses.error())};

    // A Modbus TCP gateway's units are asked once: the rate is the gateway's own.
    line.plan.bauds = FramingFor(connection->line) == FramingKind::ModbusTcp ? std::vector<qint32>{bauds->front()} : *bauds;
    line.plan.addresses = *addresses;
    // ScanLine is given the port and the plan but not the connection, so the plan carries the
    // timing and framing itself.
    line.plan.line = {connection->timeoutMs, connection->retries, IsRemote(connection->line), FramingFor(connection->line),
                      connection->pauses};
    line.plan.full = parser.isSet(QStringLiteral("full"));
    line.json = parser.isSet(QStringLiteral("json"));
    return line;
}

}  // namespace

int RunScan(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the sensors on the line: their addresses and baud rates."));
    AddOptions(parser, ScanOptions());
    if (const std::optional<int> done = ParseCommandLine(parser, args, QString::fromStdString(ScanHelp()))) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;
    const Result<ScanCommandLine, Failure> line = ReadCommandLine(parser);
    if (!line) return Fail(args, line.error());

    // Opens at the plan's first rate, not at connection.baud: --bauds 4800,9600 opens at 4800. The
    // result owns the port and must outlive the reference taken below.
    const Result<std::unique_ptr<LinePort>, Failure> opened =
        OpenLine(line->connection.line, line->plan.bauds.front(), line->connection.timeoutMs);
    if (!opened) return Fail(args, opened.error());
    LinePort& port = **opened;
    ScanResult result;
    {
        ScanConsole console;  // wiped before the result is printed
        // The callback holds console by reference, so console has to live until ScanLine returns.
        result = ScanLine(port, line->plan, [&console](const ScanProgress& progress) { console.Show(progress); });
    }
    // JSON is printed even when nothing was found; the table is left out then.
    if (line->json) {
        PrintOut(FoundJson(result.found));
    } else if (!result.found.empty()) {
        PrintOut(FoundTable(result.found));
    }
    // Judged after printing, so sensors that were found are shown even when the scan ends in a
    // failure.
    const Result<void, Failure> end = ScanEnd(result);
    return end ? kExitOk : Fail(args, end.error());
}

}  // namespace qh::cli
