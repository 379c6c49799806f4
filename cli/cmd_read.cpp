// qh7421d-cli read: one measurement.
#include <QCoreApplication>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "cli/measurement_options.h"
#include "cli/option_values.h"
#include "process/output_text.h"
#include "engine/read_texts.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "transport/line_port_factory.h"

namespace qh::cli {

namespace {

std::string Printed(const Connection& connection, const Readings& readings, const ExchangeResult& result, bool json) {
    if (!json) return ReadLine(readings);
    const std::string port = connection.portName.toStdString();
    return ReadJson({connection.address, port, connection.baud}, readings, result.roundTripMs.value_or(0));
}

}  // namespace

int RunRead(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads the temperature and humidity once."));
    AddConnectionOptions(parser);
    AddMeasurementOptions(parser);
    AddOptions(parser, {JsonOption()});
    const QString json = QStringLiteral("json");
    if (const std::optional<int> done = ParseCommandLine(parser, args, QString::fromStdString(ConnectionHelp()))) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;

    const Parsed<Connection> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Fail(args, kExitUsage, connection.error());
    const Parsed<MeasurementOptions> options = ReadMeasurementOptions(parser);
    if (!options) return Fail(args, kExitUsage, options.error());

    const std::unique_ptr<qh::LinePort> line_port = qh::MakeLinePort(connection->device);
    qh::LinePort& port = *line_port;
    if (const auto opened = OpenLine(port, connection->device, connection->baud, connection->ConnectWaitMs()); !opened)
        return Fail(args, opened.error());

    const Frame frame = MeasurementFrame(connection->address, *options);
    const ExchangeOrder exchange = OrderFor(
        frame, connection->TimeoutFor(static_cast<qsizetype>(frame.size()), MeasurementReplyLen(options->length)),
        connection->retries);
    Transaction transaction(&port);
    const ExchangeResult result = transaction.Run(exchange);
    const auto failure = [&] { return FailureWords(result, connection->address, exchange.timeoutMs); };
    if (!result.portError.empty()) return Fail(args, {FailureKind::Line, failure()});
    if (result.outcome != ReplyOutcome::Answered) return Fail(args, {FailureKind::NoReply, failure()});

    const Readings readings = DecodeMeasurement(result.reply, *options);
    const Result<void, Failure> written = WriteOut(stdout, Printed(*connection, readings, result, parser.isSet(json)));
    return written ? kExitOk : Fail(args, written.error());
}

}  // namespace qh::cli
