// qh7421d-cli read: one measurement.
#include <QCoreApplication>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_codes.h"
#include "cli/measurement_options.h"
#include "line/outcome_text.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "serial/line_port_factory.h"

namespace qh::cli {

namespace {

QString JsonText(const QString& text) { return text.isEmpty() ? QStringLiteral("null") : text; }

QString JsonString(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString JsonBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// One object; readings as the read-outs would show them, null where the
// read-out would stay unchanged.
QString Json(const Connection& connection, const Readings& readings, const ExchangeResult& result) {
    QStringList registers;
    for (const auto& value : {readings.register0, readings.register1})
        if (value) registers << QString::number(*value);
    return QStringLiteral("{\"device\":%1,\"port\":%2,\"baud\":%3,\"registers\":[%4],"
                          "\"temperature\":%5,\"humidity\":%6,"
                          "\"temperature_valid\":%7,\"humidity_valid\":%8,\"round_trip_ms\":%9}\n")
        .arg(connection.address)
        .arg(JsonString(connection.portName))
        .arg(connection.baud)
        .arg(registers.join(QLatin1Char(',')))
        .arg(JsonText(readings.temperature), JsonText(readings.humidity))
        .arg(JsonBool(!readings.temperature.isEmpty() && !readings.temperatureInvalid),
             JsonBool(!readings.humidity.isEmpty() && !readings.humidityInvalid))
        .arg(result.roundTripMs.value_or(0), 0, 'f', 1);
}

QString ReadingText(const QString& name, const QString& text, bool invalid, const QString& unit) {
    if (text.isEmpty()) return name + QStringLiteral(" -");
    if (invalid) return name + QStringLiteral(" invalid");
    return name + QLatin1Char(' ') + text + unit;
}

QString HumanLine(const Readings& readings) {
    return ReadingText(QStringLiteral("temperature"), readings.temperature, readings.temperatureInvalid, QStringLiteral(" °C")) +
           QStringLiteral("  ") +
           ReadingText(QStringLiteral("humidity"), readings.humidity, readings.humidityInvalid, QStringLiteral(" %")) +
           QLatin1Char('\n');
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
    PrintOut(parser.isSet(json) ? Json(*connection, readings, result) : HumanLine(readings));
    return kExitOk;
}

}  // namespace qh::cli
