// qh7421d-cli scan: which sensors are on the line, at which address and rate.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "line/serial_line.h"
#include "scan/scan_console.h"
#include "scan/scan_output.h"
#include "scan/scan_plan.h"
#include "scan/scanner.h"

namespace qh::cli {

namespace {

// A LAN's round trip is well within this; a slower network takes --timeout.
constexpr int kScanNetworkMs = 30;

QString ScanHelp() {
    return QStringLiteral(
               "At each rate the read-address request goes first; every sensor answers it,\n"
               "whatever its address. One clean reply: that sensor is found, and the rate is\n"
               "done. Garbled bytes: several sensors answered at once, so every address of\n"
               "--addresses is asked for one register; any sound reply, an exception\n"
               "included, is a sensor. Silence: nobody at that rate (--full sweeps anyway).\n"
               "\n"
               "Each probe waits the wire time of the 8-byte request at the rate plus %1 ms\n"
               "for the sensor to begin its reply (%2 ms at 9600 baud); raise --timeout for\n"
               "slow sensors or adapters that hold bytes back. A reply that has begun is\n"
               "always read to its end. A probe without a sound reply is asked again\n"
               "--retries times. On tcp:// and rfc2217:// each probe waits %3 ms more for\n"
               "the network; across rates, rfc2217:// sets the remote port's rate and tcp://\n"
               "cannot (the device server's rate is fixed).\n\n"
               "The result goes to stdout: a table of address and baud, or with --json a\n"
               "list such as [{\"address\":1,\"baud\":9600}]. On a terminal, a progress line is\n"
               "drawn on stderr while it runs; piped or redirected, the run is quiet.\n\n"
               "Without --port, the port saved by the window in \"comm.set\" is used. The line\n"
               "is always 8 data bits, no parity, 1 stop bit.\n")
        .arg(kScanTurnaroundMs)
        .arg(ProbeTimeoutMs(9600))
        .arg(kScanNetworkMs);
}

// The connection options every command reads (ReadConnection), described as
// a scan uses them.
void AddScanOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("port"),
         QStringLiteral("The serial port: COM1 to COM255 as the window numbers them, or a device path."),
         QStringLiteral("COMn|PATH")},
        {QStringLiteral("bauds"), QStringLiteral("Rates to try, in order (default %1).").arg(kDefaultScanBauds),
         QStringLiteral("LIST"), QString::fromLatin1(kDefaultScanBauds)},
        {QStringLiteral("baud"), QStringLiteral("Try this one rate only."), QStringLiteral("N")},
        {QStringLiteral("addresses"),
         QStringLiteral("Addresses to sweep, 1 to 247: a list with ranges such as 1,5,10-20 (default %1).")
             .arg(kDefaultScanAddresses),
         QStringLiteral("LIST"), QString::fromLatin1(kDefaultScanAddresses)},
        {QStringLiteral("address"), QStringLiteral("Sweep this one address only."), QStringLiteral("N")},
        {QStringLiteral("timeout"),
         QStringLiteral("Wait per probe in ms, 1 to 600000 (default: see below)."), QStringLiteral("MS")},
        {QStringLiteral("retries"),
         QStringLiteral("Ask again up to N times after no or a bad reply, 0 to 100 (default 0)."), QStringLiteral("N")},
        {QStringLiteral("full"), QStringLiteral("Sweep the addresses at every rate, whatever the first probe saw.")},
        {QStringLiteral("json"), QStringLiteral("Print the sensors found as a JSON list.")},
    });
}

struct ScanCommandLine {
    Connection connection;
    ScanPlan plan;
    bool json = false;
};

// --bauds, or --baud as a list of one; --addresses likewise.
Parsed<QString> ListOption(const QCommandLineParser& parser, const QString& list, const QString& single) {
    if (parser.isSet(single) && parser.isSet(list))
        return Failed{QStringLiteral("give --%1 or --%2, not both").arg(single, list)};
    return parser.value(parser.isSet(single) ? single : list);
}

Parsed<ScanCommandLine> ReadCommandLine(const QCommandLineParser& parser) {
    ScanCommandLine line;
    const Parsed<Connection> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Failed{connection.error()};
    line.connection = *connection;

    const Parsed<QString> baudText = ListOption(parser, QStringLiteral("bauds"), QStringLiteral("baud"));
    if (!baudText) return Failed{baudText.error()};
    const Result<std::vector<qint32>, QString> bauds = ParseBaudList(*baudText);
    if (!bauds) return Failed{bauds.error()};
    const Parsed<QString> addressText = ListOption(parser, QStringLiteral("addresses"), QStringLiteral("address"));
    if (!addressText) return Failed{addressText.error()};
    const Result<std::vector<std::uint8_t>, QString> addresses = ParseAddressList(*addressText);
    if (!addresses) return Failed{addresses.error()};

    line.plan.bauds = *bauds;
    line.plan.addresses = *addresses;
    line.plan.timeoutMs = connection->timeoutMs;
    line.plan.networkMs = IsRemote(connection->line) ? kScanNetworkMs : 0;
    line.plan.retries = connection->retries;
    line.plan.full = parser.isSet(QStringLiteral("full"));
    line.json = parser.isSet(QStringLiteral("json"));
    return line;
}

}  // namespace

int RunScan(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the sensors on the line: their addresses and baud rates."));
    AddScanOptions(parser);
    if (const std::optional<int> done = ParseCommandLine(parser, args, ScanHelp())) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;
    const Parsed<ScanCommandLine> line = ReadCommandLine(parser);
    if (!line) return Fail(args, kExitUsage, line.error());

    const Result<std::unique_ptr<LinePort>, Failure> opened =
        OpenLine(line->connection.line, line->plan.bauds.front(), line->connection.timeoutMs);
    if (!opened) return Fail(args, opened.error());
    LinePort& port = **opened;
    ScanResult result;
    {
        ScanConsole console;  // wiped before the result is printed
        result = ScanLine(port, line->plan, [&console](const ScanProgress& progress) { console.Show(progress); });
    }
    if (line->json) {
        PrintOut(FoundJson(result.found));
    } else if (!result.found.empty()) {
        PrintOut(FoundTable(result.found));
    }
    if (!result.portError.isEmpty()) {
        return Fail(args, kExitPort, QStringLiteral("the line failed: %1").arg(result.portError));
    }
    if (result.found.empty()) {
        return Fail(args, kExitNoneFound, QStringLiteral("no sensor found"));
    }
    return kExitOk;
}

}  // namespace qh::cli
