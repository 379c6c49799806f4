// qh7421d-cli address get | address set NEW: the window's two address tools.
#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_code_help.h"
#include "options/option_values.h"
#include "engine/measurement.h"
#include "engine/read_texts.h"
#include "line/serial_line.h"
#include "line/transaction.h"
#include "protocol/frames.h"

namespace qh::cli {

namespace {

ExchangeOrder ExchangeFor(const Frame& frame, const Connection& connection) {
    return OrderFor(frame, AttemptTimeoutMs(connection.Timing(), frame), connection.retries);
}

// The fixed read-address request, to which whatever device is attached answers.
int Get(const QStringList& args, Transaction& transaction, LinePace& pace, const Connection& connection) {
    const ExchangeOrder exchange = ExchangeFor(ReadAddressContent(), connection);
    const ExchangeResult result = transaction.Run(exchange, pace);
    const Result<std::uint8_t, Failure> address = ReadAddressEnd(result, exchange.timeoutMs);
    if (!address) return Fail(args, address.error());
    PrintOut(QStringLiteral("%1\n").arg(*address));
    return kExitOk;
}

// The change, then a measurement at the new address: only an answer there
// shows that the device took it.
int Set(const QStringList& args, Transaction& transaction, LinePace& pace, const Connection& connection,
        std::uint8_t next) {
    const ExchangeOrder change = ExchangeFor(ChangeAddressContent(connection.address, next), connection);
    const ExchangeResult changed = transaction.Run(change, pace);
    if (const Result<void, Failure> end = ExchangeEnd(changed, connection.address, change.timeoutMs); !end) {
        // A refusal is an answer: the address stayed. Silence may hide a change that was made.
        if (end.error().kind == FailureKind::Line || changed.outcome == ReplyOutcome::Exception)
            return Fail(args, end.error());
        PrintError(args, QStringLiteral("the change got no sound reply (%1); checking address %2 all the same")
                             .arg(QString::fromStdString(end.error().text))
                             .arg(next));
    }

    const MeasurementOptions options;
    const ExchangeOrder confirm = ExchangeFor(MeasurementFrame(next, options), connection);
    const ExchangeResult confirmed = transaction.Run(confirm, pace);
    if (Result<void, Failure> end = ExchangeEnd(confirmed, next, confirm.timeoutMs); !end) {
        Failure failure = end.error();
        if (failure.kind == FailureKind::NoReply)
            failure.text = QStringLiteral("address %1 was not confirmed: a measurement at %1 got %2")
                               .arg(next)
                               .arg(QString::fromStdString(failure.text))
                               .toStdString();
        return Fail(args, failure);
    }

    const Readings readings = DecodeMeasurement(confirmed.reply, options);
    PrintOut(QStringLiteral("device %1 now answers at address %2 (temperature %3, humidity %4)\n")
                 .arg(connection.address)
                 .arg(next)
                 .arg(QString::fromStdString(readings.temperature.shown.empty() ? "-" : readings.temperature.shown),
                      QString::fromStdString(readings.humidity.shown.empty() ? "-" : readings.humidity.shown)));
    return kExitOk;
}

}  // namespace

int RunAddress(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("get: asks whatever device is attached for its bus address (the request goes to address %1,\n"
                       "so attach one device only) and prints it.\n"
                       "set NEW: gives the device at --address the address NEW (1 to %2), then confirms it with a\n"
                       "measurement at NEW; success only when that measurement answers.")
            .arg(int{kReadAddressTarget})
            .arg(int{kHighestSettableAddress}));
    parser.addPositionalArgument(QStringLiteral("get|set"), QStringLiteral("What to do."));
    parser.addPositionalArgument(QStringLiteral("NEW"), QStringLiteral("For set: the new address, 1 to %1.").arg(int{kHighestSettableAddress}),
                                 QStringLiteral("[NEW]"));
    AddConnectionOptions(parser);
    AddPauseOptions(parser);
    if (const std::optional<int> done = ParseCommandLine(parser, args, QString::fromStdString(ConnectionHelp()))) return *done;

    const QStringList words = parser.positionalArguments();
    const QString action = words.value(0);
    const bool get = action == QLatin1String("get") && words.size() == 1;
    const bool set = action == QLatin1String("set") && words.size() == 2;
    if (!get && !set)
        return Fail(args, UsageFailure(QStringLiteral("expected \"get\" or \"set NEW\" (see --help)")));

    std::uint8_t next = 0;
    if (set) {
        const std::optional<qint64> value = ParseWholeNumber(words.at(1).toStdString());
        if (value == 0)
            return Fail(args, UsageFailure(QStringLiteral("NEW must be 1 to %1: 0 is the broadcast address (every device "
                                                          "obeys it and none answers), not an address a device can have")
                                               .arg(int{kHighestSettableAddress})));
        if (!value || *value < 1 || *value > kHighestSettableAddress)
            return Fail(args, UsageFailure(QStringLiteral("NEW must be a whole number from 1 to %1 (got \"%2\"); %3 and "
                                                          "above are not device addresses")
                                               .arg(QString::number(kHighestSettableAddress), words.at(1),
                                                    QString::number(kReadAddressTarget))));
        next = static_cast<std::uint8_t>(*value);
    }

    Result<Connection, Failure> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Fail(args, connection.error());
    if (const Result<void, Failure> pauses = ReadPauses(parser, *connection); !pauses) return Fail(args, pauses.error());

    const Result<std::unique_ptr<LinePort>, Failure> line = OpenLine(connection->line, connection->baud, connection->timeoutMs);
    if (!line) return Fail(args, line.error());
    LinePort& port = **line;
    LinePace pace(connection->pauses);
    pace.Opened(std::chrono::steady_clock::now());
    Transaction transaction(&port, FramingFor(connection->line));
    return set ? Set(args, transaction, pace, *connection, next) : Get(args, transaction, pace, *connection);
}

}  // namespace qh::cli
