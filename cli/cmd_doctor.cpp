// qh7421d-cli doctor: what is wrong with a line, and what to do.
#include <QCoreApplication>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/connection_options.h"
#include "cli/exit_codes.h"
#include "doctor/doctor_report.h"
#include "doctor/line_examination.h"
#include "process/output_text.h"
#ifdef __linux__
#include "posix/port_lock.h"
#include "posix/serial_driver.h"
#endif

namespace qh::cli {

namespace {

// Examines one line and reports on it: the options become an ExaminationAsk, ExamineLine gathers
// findings with the system lookups made here, and Diagnose draws from them what is printed as text
// or JSON. The lookups are set only on Linux; elsewhere PortFacts keeps its defaults, and the
// examination has to manage with those.
PortFacts SystemFacts() {
    PortFacts facts;
#ifdef __linux__
    facts.holder = [](const std::string& device) { return PortHolder(device); };
    facts.latencyTimerMs = [](const std::string& device) { return LatencyTimerMs(device); };
    // A driver that does not answer has no RS-485 mode; one that answers has one.
    facts.rs485Offered = [](int terminal) -> std::optional<bool> { return Rs485ModeOf(terminal).ok(); };
#endif
    return facts;
}

}  // namespace

int RunDoctor(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Examines a line in at most 10 s: whether the port opens, at which rate and address a sensor answers,\n"
        "an adapter's echo and stray bytes, the round trip beside the wire's own time, the adapter's latency\n"
        "and RS-485 mode; then the settings to use. Without --baud the usual rates are tried."));
    AddConnectionOptions(parser);
    AddOptions(parser, {JsonOption()});
    if (const std::optional<int> done = ParseCommandLine(parser, args, QString::fromStdString(ConnectionHelp()))) return *done;
    if (const std::optional<int> done = RejectArguments(parser, args)) return *done;
    const Result<Connection, Failure> connection = ReadConnection(parser, ProgramSettingsFolder());
    if (!connection) return Fail(args, connection.error());

    ExaminationAsk ask;
    ask.line = connection->line;
    ask.port = connection->portName.toStdString();
    // The connection has a baud and an address either way; each is passed on only when given as an
    // option, so that a default is not taken for the user's choice.
    if (parser.isSet(QStringLiteral("baud"))) ask.baud = connection->baud;
    if (parser.isSet(QStringLiteral("address"))) ask.address = connection->address;
    ask.timeoutMs = connection->timeoutMs;
    const PortFacts facts = SystemFacts();
    const LineFindings found = ExamineLine(ask, facts);
    const Diagnosis diagnosis = Diagnose(found);

    const bool json = parser.isSet(QStringLiteral("json"));
    // Written before the exit code is chosen, so a line that failed still gets its report. A
    // failed write decides the exit code itself.
    const Result<void, Failure> written =
        WriteOut(stdout, json ? DiagnosisJson(found, diagnosis) : DiagnosisText(found, diagnosis));
    if (!written) return Fail(args, written.error());
    // Tested before usable: a port that did not open or a line that failed gives the line's code
    // whatever the diagnosis says.
    if (found.opening != Opening::Opened || found.lineFailed) return ExitCodeFor(FailureKind::Line);
    return diagnosis.usable ? kExitOk : ExitCodeFor(FailureKind::NoReply);
}

}  // namespace qh::cli
