#include "cli/poll_outputs.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <cstdio>

#include "chart/plot_sink.h"
#include "poll/csv_log.h"

#include "cli/mqtt_options.h"
#include "http/http_sink.h"
#include "mqtt/mqtt_sink.h"
#include "poll/daily_csv_log.h"
#include "process/output_text.h"

namespace qh::cli {

PollOutputs::PollOutputs() = default;
PollOutputs::~PollOutputs() = default;

// Each output registers its options here ...
void PollOutputs::AddOptions(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("csv"),
                      QStringLiteral("Log every poll to FILE as CSV. A file with the same header is appended to; "
                                     "one with another header is refused."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("csv-dir"),
                      QStringLiteral("Log every poll as CSV into daily files DIR/YYYY-MM-DD.csv by the UTC day of the "
                                     "poll, each with the header (the folder is created when missing)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("plot"),
                      QStringLiteral("When the run ends (Ctrl-C included), draw its chart to FILE (.png or .svg); "
                                     "see 'qh7421d-cli plot --help'."),
                      QStringLiteral("FILE")});
    AddMqttOptions(parser);
    parser.addOption({QStringLiteral("http"),
                      QStringLiteral("Serve the run over HTTP on ADDR:PORT (such as 127.0.0.1:9421): /metrics for "
                                     "Prometheus, the JSON API under /api/v1/ and the status page at /."),
                      QStringLiteral("ADDR:PORT")});
}

QString PollOutputs::Help() const {
    return MqttHelpNotes();
}

Result<OutputChoice, Failure> PollOutputs::Read(const QCommandLineParser& parser, const Connection& connection,
                                                const std::vector<PollDevice>& devices) const {
    const auto value = [&parser](const QString& name) {
        return parser.isSet(name) ? std::optional<QString>(parser.value(name)) : std::nullopt;
    };
    const auto refused = [](const char* why) { return Failed{Failure{FailureKind::Usage, why}}; };
    OutputChoice choice;
    choice.csvFile = value(QStringLiteral("csv"));
    choice.csvDir = value(QStringLiteral("csv-dir"));
    choice.plotFile = value(QStringLiteral("plot"));
    if (choice.csvDir && choice.csvDir->isEmpty()) return refused("--csv-dir needs a folder");
    if (choice.plotFile && devices.size() > 1) return refused("--plot draws one device; poll a single --address with it");
    if (const std::optional<QString> listen = value(QStringLiteral("http"))) {
        const Result<ListenAddress, Failure> address = ParseListenAddress(listen->toStdString());
        if (!address) return Failed{Failure{FailureKind::Usage, "--http " + address.error().text}};
        choice.http = HttpChoice{*address, kDefaultOfflineAfter};
    }
    std::vector<MqttDevice> mqttDevices;
    for (const PollDevice& device : devices) mqttDevices.push_back({device.address, QString::fromStdString(device.name)});
    Result<std::optional<MqttSetUp>, Failure> mqtt =
        ReadMqttOptions(parser, mqttDevices, connection.portName, QProcessEnvironment::systemEnvironment());
    if (!mqtt) return Failed{mqtt.error()};
    if (*mqtt) {
        for (const QString& warning : (*mqtt)->warnings)
            std::fprintf(stderr, "qh7421d-cli poll: warning: %s\n", warning.toUtf8().constData());
        choice.mqtt = std::move((*mqtt)->settings);
    }
    return choice;
}

// ... and builds its sink here, in the order the sinks see each poll.
RunResult PollOutputs::Build(OutputChoice choice, const Connection& connection, const std::vector<PollDevice>& devices) {
    const bool csv = choice.csvFile || choice.csvDir;
    if (choice.csvFile) {
        auto csv = std::make_unique<CsvLog>();
        if (RunResult opened = csv->Open(*choice.csvFile); !opened) return opened;
        sinks_.push_back(std::move(csv));
    }
    if (choice.csvDir) {
        auto daily = std::make_unique<DailyCsvLog>();
        if (RunResult opened = daily->Open(*choice.csvDir); !opened) return opened;
        sinks_.push_back(std::move(daily));
    }
    if (choice.plotFile) {
        ChartSpec spec;
        spec.port = connection.portName;
        auto plot = std::make_unique<PlotSink>(spec);
        if (RunResult opened = plot->Open(*choice.plotFile); !opened) return opened;
        sinks_.push_back(std::move(plot));
    }
    if (choice.mqtt) {
        // Broker events and the MQTT summary go to stderr beside the poll
        // summary. On a terminal a message first clears the status line it
        // would otherwise be glued to; the next poll draws that line again.
        const char* clearLine = IsTerminal(stderr) ? "\r\033[K" : "";
        Log log = log_ ? log_ : [clearLine](const QString& line) {
            std::fprintf(stderr, "%s%s\n", clearLine, line.toUtf8().constData());
        };
        auto sink = std::make_unique<MqttSink>(std::move(*choice.mqtt), log);
        if (RunResult started = sink->Start(); !started) return started;
        mqtt_ = sink.get();
        sinks_.push_back(std::move(sink));
    }
    // Last, so that it shows the other outputs' figures after each poll.
    if (choice.http) return StartHttp(*choice.http, connection, devices, csv);
    return {};
}

RunResult PollOutputs::StartHttp(const HttpChoice& choice, const Connection& connection,
                                 const std::vector<PollDevice>& devices, bool csv) {
    std::vector<RunDevice> named;
    for (const PollDevice& device : devices) named.push_back({device.address, device.name});
    httpState_ = std::make_unique<RunState>(connection.portName.toStdString(), named, choice.offlineAfter);
    HttpServerSettings settings;
    settings.address = choice.address;
    settings.process = {static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0, QH_VERSION};
    Result<std::unique_ptr<HttpListener>, Failure> listener = MakeHttpListener(*httpState_, settings);
    if (!listener) return Failed{listener.error()};
    httpListener_ = std::move(*listener);
    if (const Result<int, Failure> started = httpListener_->Start(); !started) return Failed{started.error()};
    const Log log = log_ ? log_ : [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    const QString where = QString::fromStdString(ListenAddressText(choice.address));
    log(QStringLiteral("HTTP: serving http://%1/ (/metrics, /api/v1/devices, the status page)").arg(where));
    if (!IsLoopback(choice.address))
        log(QStringLiteral("HTTP: %1 is not a loopback address: the listener is reachable from the network").arg(where));
    MqttSink* mqtt = mqtt_;
    auto figures = [mqtt, csv] {
        OutputFigures outputs;
        if (mqtt) {
            outputs.mqttQueue = static_cast<std::int64_t>(mqtt->Unsent());
            outputs.mqttLost = static_cast<std::int64_t>(mqtt->Losses());
            outputs.mqttDropped = static_cast<std::int64_t>(mqtt->Dropped());
        }
        // A row that cannot be written ends the run (exit code 4): while it runs, none has failed.
        if (csv) outputs.csvWriteFailures = 0;
        return outputs;
    };
    sinks_.push_back(std::make_unique<HttpSink>(*httpState_, devices.empty() ? connection.address : devices.back().address,
                                                figures));
    return {};
}

void PollOutputs::Reconnected() {
    if (httpState_) httpState_->CountReconnect();
}

std::vector<PollSink*> PollOutputs::Sinks() const {
    std::vector<PollSink*> sinks;
    for (const auto& sink : sinks_) sinks.push_back(sink.get());
    return sinks;
}

}  // namespace qh::cli
