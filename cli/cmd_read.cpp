// qh7421d-cli read: one measurement.
#include <QCoreApplication>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "cli/measurement_options.h"
#include "line/outcome_text.h"
#include "oneshot/output_text.h"
#include "oneshot/read_texts.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "serial/line_port_factory.h"

namespace qh::cli {

namespace {

std::string Printed(const Connection& connection, const Readings& readings, const ExchangeResult& result, bool json) {
    const QByteArray temperature = readings.temperature.toUtf8();
    const QByteArray humidity = readings.humidity.toUtf8();
    const ReadingTexts texts{readings.register0, readings.register1, temperature.toStdString(), humidity.toStdString(),
                             readings.temperatureInvalid, readings.humidityInvalid};
    if (!json) return ReadLine(texts);
    const QByteArray port = connection.portName.toUtf8();
    return ReadJson({connection.address, {port.constData(), static_cast<std::size_t>(port.size())}, connection.baud}, texts,
                    result.roundTripMs.value_or(0));
}

}  // namespace

int RunRead(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads the temperature and humidity once."));
    AddConnectionOptions(parser);
    AddMeasurementOptions(parser);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object instead of the human line."));
    parser.addOption(json);
    if (const std::optional<int> done = ParseCommandLine(parser, args, ConnectionHelp())) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;

    QString error;
    const std::optional<Connection> connection =
        ReadConnection(parser, ProgramSettingsFolder(), error);
    if (!connection) return Fail(args, kExitUsage, error);
    const std::optional<MeasurementOptions> options = ReadMeasurementOptions(parser, error);
    if (!options) return Fail(args, kExitUsage, error);

    const std::unique_ptr<qh::LinePort> line_port = qh::MakeLinePort(connection->device);
    qh::LinePort& port = *line_port;
    if (!OpenLine(port, connection->device, connection->baud, error, connection->ConnectWaitMs())) return Fail(args, kExitPort, error);

    const MeasurementRequest request = BuildMeasurement(connection->address, *options);
    Exchange exchange{request.frame, request.expected,
                      connection->TimeoutFor(request.frame.size(), static_cast<qsizetype>(request.expected.length)),
                      connection->retries, std::nullopt};
    Transaction transaction(&port);
    const ExchangeResult result = transaction.Run(exchange);
    if (!result.portError.isEmpty()) return Fail(args, kExitPort, FailureText(result, connection->address, exchange.timeoutMs));
    if (result.outcome != ReplyOutcome::Answered)
        return Fail(args, kExitNoReply, FailureText(result, connection->address, exchange.timeoutMs));

    const Readings readings = DecodeMeasurement(result.reply, *options);
    const std::optional<std::string> unwritten = WriteOut(stdout, Printed(*connection, readings, result, parser.isSet(json)));
    return unwritten ? Fail(args, kExitFile, QString::fromStdString(*unwritten)) : kExitOk;
}

}  // namespace qh::cli
