// qh7421d-cli read: one measurement.
#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "cli/measurement_options.h"
#include "process/output_text.h"
#include "engine/one_read.h"
#include "line/serial_line.h"
#include "line/transaction.h"

namespace qh::cli {

// Takes a single measurement and prints it as text or, with --json, as JSON. The options are
// turned into a connection, pauses and measurement settings, and a mistake in them ends the run
// before the line is opened. One Transaction then runs one ExchangeOrder on the opened line, and
// ReadReport turns the outcome into either the output or a failure.
int RunRead(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads the temperature and humidity once."));
    AddConnectionOptions(parser);
    AddPauseOptions(parser);
    AddMeasurementOptions(parser);
    AddOptions(parser, {JsonOption()});
    const QString json = QStringLiteral("json");
    if (const std::optional<int> done = ParseCommandLine(parser, args, QString::fromStdString(ConnectionHelp()))) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;

    Result<Connection, Failure> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Fail(args, connection.error());
    if (const Result<void, Failure> pauses = ReadPauses(parser, *connection); !pauses) return Fail(args, pauses.error());
    const Parsed<MeasurementOptions> options = ReadMeasurementOptions(parser);
    if (!options) return Fail(args, UsageFailure(options.error()));

    const ReadAsk ask{connection->Timing(), connection->address, *options};
    const std::string portName = connection->portName.toStdString();
    const ReadPrint print{portName, parser.isSet(json)};
    // A failed read tells a script on stdout too (with --json), then on stderr.
    const auto failed = [&](const std::optional<ExchangeResult>& result, const Failure& failure) {
        // The result of this write is dropped on purpose, since the exit code already belongs to
        // the failed read.
        if (const std::optional<std::string> out = ReadFailureOut(ask, print, result, failure)) (void)WriteOut(stdout, *out);
        return Fail(args, failure);
    };

    const Result<std::unique_ptr<LinePort>, Failure> line = OpenLine(connection->line, connection->baud, connection->timeoutMs);
    // No exchange has taken place yet, so there is no result to hand over.
    if (!line) return failed(std::nullopt, line.error());
    LinePort& port = **line;
    // The order is built once and given to both the exchange and the report, so the two describe
    // the same request.
    const ExchangeOrder order = ReadOrder(ask, std::chrono::steady_clock::now());
    // The transaction uses the port without owning it. The line is declared earlier and so is
    // destroyed later.
    Transaction transaction(&port, FramingFor(connection->line));
    const ExchangeResult result = transaction.Run(order);
    const Result<std::string, Failure> report = ReadReport(ask, order, result, print);
    // Run returns a result even when the exchange went wrong; whether it counts as a reading is
    // decided by ReadReport.
    if (!report) return failed(result, report.error());
    const Result<void, Failure> written = WriteOut(stdout, *report);
    // A good reading that cannot be written to stdout still ends as a failure.
    return written ? kExitOk : Fail(args, written.error());
}

}  // namespace qh::cli
