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

    const Result<std::unique_ptr<LinePort>, Failure> line = OpenLine(connection->line, connection->baud, connection->timeoutMs);
    if (!line) return Fail(args, line.error());
    LinePort& port = **line;
    const SteadyTime openedAt = std::chrono::steady_clock::now();

    const ReadAsk ask{connection->Timing(), connection->address, *options};
    const ExchangeOrder order = ReadOrder(ask, openedAt);
    Transaction transaction(&port, FramingFor(connection->line));
    const std::string portName = connection->portName.toStdString();
    const Result<std::string, Failure> report = ReadReport(ask, order, transaction.Run(order), {portName, parser.isSet(json)});
    if (!report) return Fail(args, report.error());
    const Result<void, Failure> written = WriteOut(stdout, *report);
    return written ? kExitOk : Fail(args, written.error());
}

}  // namespace qh::cli
