#include "cli/poll_outputs.h"

#include <QProcessEnvironment>
#include <cstdio>

#include "chart/plot_sink.h"
#include "cli/exit_codes.h"
#include "poll/csv_log.h"

// The Windows build has no libmosquitto (cli/left_out.h says so at --mqtt).
#ifdef QH_WITH_MQTT
#include <unistd.h>

#include "cli/mqtt_options.h"
#include "mqtt/mqtt_sink.h"
#endif

namespace qh::cli {

PollOutputs::PollOutputs() = default;
PollOutputs::~PollOutputs() = default;

// Each output registers its options here ...
void PollOutputs::AddOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("csv"),
                      QStringLiteral("Log every poll to FILE as CSV. A file with the same header is appended to; "
                                     "one with another header is refused."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("plot"),
                      QStringLiteral("When the run ends (Ctrl-C included), draw its chart to FILE (.png or .svg); "
                                     "see 'qh7421d-cli plot --help'."),
                      QStringLiteral("FILE")});
#ifdef QH_WITH_MQTT
    AddMqttOptions(parser);
#endif
}

QString PollOutputs::Help() const {
#ifdef QH_WITH_MQTT
    return MqttHelpNotes();
#else
    return {};
#endif
}

// ... and builds its sink here, in the order the sinks see each poll.
bool PollOutputs::Build(const QCommandLineParser& parser, const Connection& connection, QString& error,
                        int& exitCode) {
    if (parser.isSet(QStringLiteral("csv"))) {
        auto csv = std::make_unique<CsvLog>();
        if (!csv->Open(parser.value(QStringLiteral("csv")))) {
            error = csv->error();
            exitCode = kExitFile;
            return false;
        }
        sinks_.push_back(std::move(csv));
    }
    if (parser.isSet(QStringLiteral("plot"))) {
        ChartSpec spec;
        spec.port = connection.portName;
        auto plot = std::make_unique<PlotSink>(spec);
        if (!plot->Open(parser.value(QStringLiteral("plot")))) {
            error = plot->error();
            exitCode = plot->exitCode();
            return false;
        }
        sinks_.push_back(std::move(plot));
    }
#ifdef QH_WITH_MQTT
    MqttRequest mqtt =
        ReadMqttOptions(parser, connection.address, connection.portName, QProcessEnvironment::systemEnvironment());
    if (!mqtt.error.isEmpty()) {
        error = mqtt.error;
        exitCode = mqtt.exitCode;
        return false;
    }
    if (mqtt.wanted) {
        // Broker events and the MQTT summary go to stderr beside the poll
        // summary. On a terminal a message first clears the status line it
        // would otherwise be glued to; the next poll draws that line again.
        const char* clearLine = ::isatty(STDERR_FILENO) ? "\r\033[K" : "";
        auto sink = std::make_unique<MqttSink>(std::move(mqtt.settings), [clearLine](const QString& line) {
            std::fprintf(stderr, "%s%s\n", clearLine, line.toUtf8().constData());
        });
        exitCode = sink->Start(error);
        if (exitCode != kExitOk) return false;
        sinks_.push_back(std::move(sink));
    }
#endif
    return true;
}

std::vector<PollSink*> PollOutputs::Sinks() const {
    std::vector<PollSink*> sinks;
    for (const auto& sink : sinks_) sinks.push_back(sink.get());
    return sinks;
}

}  // namespace qh::cli
