// qh7421d-cli scan: which sensors are on the line, at which address and rate.
#include <QCommandLineParser>
#include <QSerialPort>
#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/scan_console.h"
#include "cli/scan_output.h"
#include "cli/scan_plan.h"
#include "cli/scanner.h"
#include "cli/serial_line.h"

namespace qh::cli {

namespace {

QString ScanHelp() {
    return QStringLiteral(
               "At each rate the read-address request goes first; every sensor answers it,\n"
               "whatever its address. One clean reply: that sensor is found, and the rate is\n"
               "done. Garbled bytes: several sensors answered at once, so every address of\n"
               "--addresses is asked for one register; any sound reply, an exception\n"
               "included, is a sensor. Silence: nobody at that rate (--full sweeps anyway).\n\n"
               "Each probe waits the wire time of the 8-byte request at the rate plus %1 ms\n"
               "for the sensor to begin its reply (%2 ms at 9600 baud); a reply that has\n"
               "begun is always read to its end. A probe without a sound reply is asked\n"
               "again --retries times.\n\n"
               "The result goes to stdout: a table of address and baud, or with --json a\n"
               "list such as [{\"address\":1,\"baud\":9600}]. On a terminal a progress line is\n"
               "drawn on stderr.\n\n")
               .arg(kScanTurnaroundMs)
               .arg(ProbeTimeoutMs(9600)) +
           QString::fromLatin1(ExitCodeHelp());
}

struct ScanCommandLine {
    QString device;
    ScanPlan plan;
    bool json = false;
};

std::optional<ScanCommandLine> ReadCommandLine(const QCommandLineParser& parser, QString& error) {
    ScanCommandLine line;
    line.device = parser.value(QStringLiteral("port"));
    if (line.device.isEmpty()) {
        error = QStringLiteral("--port is needed: the serial device to scan");
        return std::nullopt;
    }
    const auto bauds = ParseBaudList(parser.value(QStringLiteral("bauds")), error);
    const auto addresses = bauds ? ParseAddressList(parser.value(QStringLiteral("addresses")), error) : std::nullopt;
    if (!addresses) {
        return std::nullopt;
    }
    line.plan.bauds = *bauds;
    line.plan.addresses = *addresses;
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const int ms = parser.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || ms < 1 || ms > 60000) {
            error = QStringLiteral("--timeout must be a whole number from 1 to 60000 (got \"%1\")")
                        .arg(parser.value(QStringLiteral("timeout")));
            return std::nullopt;
        }
        line.plan.timeoutMs = ms;
    }
    bool ok = false;
    line.plan.retries = parser.value(QStringLiteral("retries")).toInt(&ok);
    if (!ok || line.plan.retries < 0 || line.plan.retries > 10) {
        error = QStringLiteral("--retries must be a whole number from 0 to 10 (got \"%1\")")
                    .arg(parser.value(QStringLiteral("retries")));
        return std::nullopt;
    }
    line.plan.full = parser.isSet(QStringLiteral("full"));
    line.json = parser.isSet(QStringLiteral("json"));
    return line;
}

void Print(FILE* out, const QString& text) {
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

}  // namespace

int RunScan(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Find the sensors on a line: their addresses and baud rates."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Serial device to scan."), QStringLiteral("PATH")},
        {QStringLiteral("bauds"), QStringLiteral("Rates to try, in order (default %1).").arg(kDefaultScanBauds),
         QStringLiteral("LIST"), QString::fromLatin1(kDefaultScanBauds)},
        {QStringLiteral("addresses"),
         QStringLiteral("Addresses to sweep: 1 to 247, lists and ranges such as 1,5,10-20 (default %1).")
             .arg(kDefaultScanAddresses),
         QStringLiteral("LIST"), QString::fromLatin1(kDefaultScanAddresses)},
        {QStringLiteral("timeout"), QStringLiteral("Wait per probe in ms (default: see below)."), QStringLiteral("MS")},
        {QStringLiteral("retries"), QStringLiteral("Further attempts for a probe without a sound reply (default 0)."),
         QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("full"), QStringLiteral("Sweep the addresses at every rate, whatever the first probe saw.")},
        {QStringLiteral("json"), QStringLiteral("Print the sensors found as a JSON list.")},
    });
    if (!parser.parse(args)) {
        Print(stderr, QStringLiteral("%1: %2 (see --help)\n").arg(args.value(0), parser.errorText()));
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, parser.helpText() + QLatin1Char('\n') + ScanHelp());
        return kExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, QStringLiteral("%1: unexpected argument \"%2\" (see --help)\n")
                          .arg(args.value(0), parser.positionalArguments().front()));
        return kExitUsage;
    }
    QString error;
    const std::optional<ScanCommandLine> line = ReadCommandLine(parser, error);
    if (!line) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(args.value(0), error));
        return kExitUsage;
    }

    QSerialPort port;
    if (!OpenLine(port, line->device, line->plan.bauds.front(), error)) {
        Print(stderr, QStringLiteral("%1: %2\n").arg(args.value(0), error));
        return kExitPort;
    }
    ScanResult result;
    {
        ScanConsole console;
        result = ScanLine(port, line->plan, [&console](const ScanProgress& progress) { console.Show(progress); });
    }
    if (!result.portError.isEmpty()) {
        Print(stderr, QStringLiteral("%1: the line failed: %2\n").arg(args.value(0), result.portError));
    }
    Print(stdout, line->json ? FoundJson(result.found) : result.found.empty() ? QString() : FoundTable(result.found));
    if (!result.portError.isEmpty()) {
        return kExitPort;
    }
    if (result.found.empty()) {
        if (!line->json) {
            Print(stderr, QStringLiteral("%1: no sensor found\n").arg(args.value(0)));
        }
        return kExitNoneFound;
    }
    return kExitOk;
}

}  // namespace qh::cli
