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
// The listener stops before its sink and state go.
PollOutputs::~PollOutputs() {
    if (httpListener_) httpListener_->Stop();
}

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
    parser.addOption({QStringLiteral("http-web-config"),
                      QStringLiteral("With --http: TLS, passwords and headers of the listener from FILE, a web "
                                     "configuration as Prometheus' exporters read it (tls_server_config, "
                                     "basic_auth_users, http_server_config)."),
                      QStringLiteral("FILE")});
}

QString PollOutputs::Help() const {
    return MqttHelpNotes();
}

Result<RunOutputs, Failure> PollOutputs::Read(const QCommandLineParser& parser, const Connection& connection,
                                                const std::vector<PollDevice>& devices) const {
    const auto value = [&parser](const QString& name) {
        return parser.isSet(name) ? std::optional<QString>(parser.value(name)) : std::nullopt;
    };
    const auto refused = [](const char* why) { return Failed{Failure{FailureKind::Usage, why}}; };
    RunOutputs choice;
    choice.csvFile = value(QStringLiteral("csv"));
    choice.csvDir = value(QStringLiteral("csv-dir"));
    choice.plotFile = value(QStringLiteral("plot"));
    if (choice.csvDir && choice.csvDir->isEmpty()) return refused("--csv-dir needs a folder");
    if (choice.plotFile && devices.size() > 1) return refused("--plot draws one device; poll a single --address with it");
    if (const std::optional<QString> listen = value(QStringLiteral("http"))) {
        const Result<ListenAddress, Failure> address = ParseListenAddress(listen->toStdString());
        if (!address) return Failed{Failure{FailureKind::Usage, "--http " + address.error().text}};
        choice.http = HttpOutput{*address, kDefaultOfflineAfter, {}};
    }
    if (const std::optional<QString> web = value(QStringLiteral("http-web-config"))) {
        if (!choice.http) return refused("--http-web-config goes with --http");
        if (web->isEmpty()) return refused("--http-web-config needs a file");
        choice.http->webConfigFile = web->toStdString();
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
RunResult PollOutputs::Build(RunOutputs outputs, const Connection& connection, const std::vector<PollDevice>& devices) {
    if (outputs.csvFile) {
        auto csv = std::make_unique<CsvLog>();
        if (RunResult opened = csv->Open(*outputs.csvFile); !opened) return opened;
        csv_ = std::move(csv);
    }
    if (outputs.csvDir) {
        auto daily = std::make_unique<DailyCsvLog>();
        if (RunResult opened = daily->Open(*outputs.csvDir); !opened) return opened;
        daily_ = std::move(daily);
    }
    if (outputs.plotFile) {
        ChartSpec spec;
        spec.port = connection.portName;
        auto plot = std::make_unique<PlotSink>(spec);
        if (RunResult opened = plot->Open(*outputs.plotFile); !opened) return opened;
        plot_ = std::move(plot);
    }
    if (outputs.mqtt)
        if (RunResult started = StartMqtt(*outputs.mqtt); !started) return started;
    kept_ = WithoutPassword(std::move(outputs));
    // Last, so that it shows the other outputs' figures after each poll.
    if (kept_.http) return StartHttp(*kept_.http, connection, devices);
    return {};
}

PollOutputs::Log PollOutputs::Logger() const {
    if (log_) return log_;
    // Broker events and the MQTT summary go to stderr beside the poll
    // summary. On a terminal a message first clears the status line it
    // would otherwise be glued to; the next poll draws that line again.
    const char* clearLine = IsTerminal(stderr) ? "\r\033[K" : "";
    return [clearLine](const QString& line) { std::fprintf(stderr, "%s%s\n", clearLine, line.toUtf8().constData()); };
}

RunResult PollOutputs::StartMqtt(MqttSinkSettings settings) {
    auto sink = std::make_unique<MqttSink>(std::move(settings), Logger());
    if (RunResult started = sink->Start(); !started) return started;
    mqtt_ = std::move(sink);
    return {};
}

Result<std::unique_ptr<HttpListener>, Failure> PollOutputs::Listen(const HttpOutput& http) {
    HttpServerSettings settings;
    settings.address = http.address;
    settings.webConfigFile = http.webConfigFile;
    settings.process = {static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0, QH_VERSION};
    Result<std::unique_ptr<HttpListener>, Failure> listener = MakeHttpListener(*httpState_, settings);
    if (!listener) return Failed{listener.error()};
    if (const Result<int, Failure> started = (*listener)->Start(); !started) return Failed{started.error()};
    return std::move(*listener);
}

void PollOutputs::SayServing(const HttpOutput& http, const HttpListener& listener) const {
    const Log log = log_ ? log_ : [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    const QString where = QString::fromStdString(ListenAddressText(http.address));
    const HttpProtection protection = listener.Protection();
    log(QStringLiteral("HTTP: serving %1://%2/ (/metrics, /api/v1/devices, the status page)%3")
            .arg(protection.tls ? QStringLiteral("https") : QStringLiteral("http"), where,
                 protection.passwords ? QStringLiteral(", with passwords") : QString()));
    if (!IsLoopback(http.address) && !protection.tls && !protection.passwords)
        log(QStringLiteral("HTTP: warning: %1 is not a loopback address and the listener has neither TLS nor passwords: "
                           "anyone on the network can read it (see web_config)")
                .arg(where));
    else if (!IsLoopback(http.address))
        log(QStringLiteral("HTTP: %1 is not a loopback address: the listener is reachable from the network").arg(where));
}

void PollOutputs::LineOpened() {
    if (!unannounced_ || !httpListener_) return;
    SayServing(*unannounced_, *httpListener_);
    unannounced_.reset();
}

static std::vector<RunDevice> RunDevices(const std::vector<PollDevice>& devices) {
    std::vector<RunDevice> named;
    for (const PollDevice& device : devices) named.push_back({device.address, device.name});
    return named;
}

RunResult PollOutputs::StartHttp(const HttpOutput& http, const Connection& connection,
                                 const std::vector<PollDevice>& devices) {
    httpState_ = std::make_unique<RunState>(connection.portName.toStdString(), RunDevices(devices), http.offlineAfter);
    Result<std::unique_ptr<HttpListener>, Failure> listener = Listen(http);
    if (!listener) return Failed{listener.error()};
    httpListener_ = std::move(*listener);
    unannounced_ = http;  // said once the line is open: a run that cannot open it serves nothing
    MakeHttpSink(devices, connection.address);
    return {};
}

void PollOutputs::MakeHttpSink(const std::vector<PollDevice>& devices, std::uint8_t address) {
    // Asked after each round: the outputs of the moment, a reload's included.
    auto figures = [this] {
        OutputFigures outputs;
        if (mqtt_) {
            outputs.mqttQueue = static_cast<std::int64_t>(mqtt_->Unsent());
            outputs.mqttLost = static_cast<std::int64_t>(mqtt_->Losses());
            outputs.mqttDropped = static_cast<std::int64_t>(mqtt_->Dropped());
        }
        // A row that cannot be written ends the run (exit code 4): while it runs, none has failed.
        if (csv_ || daily_) outputs.csvWriteFailures = 0;
        return outputs;
    };
    httpSink_ = std::make_unique<HttpSink>(*httpState_, devices.empty() ? address : devices.back().address, figures);
}

// What a reload replaces, made ready: each optional set only where that
// output changed (holding nothing where it goes).
class PollOutputs::Staged {
public:
    RunOutputs next;
    RunChanges changes;
    std::vector<PollDevice> devices;
    std::uint8_t address = 1;
    std::string port;
    std::optional<std::unique_ptr<CsvLog>> csv;
    std::optional<std::unique_ptr<DailyCsvLog>> daily;
    std::optional<std::unique_ptr<HttpListener>> listener;
    ~Staged() {
        if (listener && *listener) (*listener)->Stop();  // refused, or dropped unused
    }
};

Result<std::shared_ptr<PollOutputs::Staged>, Failure> PollOutputs::Prepare(RunOutputs next, const Connection& connection,
                                                                            const std::vector<PollDevice>& devices) {
    auto staged = std::make_shared<Staged>();
    staged->devices = devices;
    staged->address = connection.address;
    staged->port = connection.portName.toStdString();
    // The devices are compared by the engine's side; here only the outputs.
    staged->changes.outputs = Compare({}, kept_, {}, next).outputs;
    const OutputChanges& changed = staged->changes.outputs;
    if (changed.csvFile) {
        staged->csv = nullptr;
        if (next.csvFile) {
            auto csv = std::make_unique<CsvLog>();
            if (RunResult opened = csv->Open(*next.csvFile); !opened) return Failed{opened.error()};
            staged->csv = std::move(csv);
        }
    }
    if (changed.csvDir) {
        staged->daily = nullptr;
        if (next.csvDir) {
            auto daily = std::make_unique<DailyCsvLog>();
            if (RunResult opened = daily->Open(*next.csvDir); !opened) return Failed{opened.error()};
            staged->daily = std::move(daily);
        }
    }
    if (changed.listen || (next.http && !httpListener_)) {
        staged->listener = nullptr;
        if (next.http) {
            if (!httpState_)
                httpState_ = std::make_unique<RunState>(staged->port, RunDevices(devices), next.http->offlineAfter);
            // Bound beside the old one: a port in use refuses the reload.
            Result<std::unique_ptr<HttpListener>, Failure> listener = Listen(*next.http);
            if (!listener) return Failed{listener.error()};
            staged->listener = std::move(*listener);
        }
    } else if (next.http && httpListener_) {
        // The same listener: its web configuration read again, a refused one kept.
        if (const Result<void, Failure> reloaded = httpListener_->ReloadWebConfig(); !reloaded)
            return Failed{reloaded.error()};
    }
    staged->next = std::move(next);
    return staged;
}

RunResult PollOutputs::Take(const std::shared_ptr<Staged>& staged) {
    // Finished as a run's end finishes them: the last rows written, the file closed.
    const auto finish = [](auto& sink) -> RunResult {
        if (!sink) return {};
        RunResult finished = sink->Finish();
        sink.reset();
        return finished;
    };
    RunResult end;
    if (staged->csv) {
        if (RunResult finished = finish(csv_); !finished) end = finished;
        csv_ = std::move(*staged->csv);
    }
    if (staged->daily) {
        if (RunResult finished = finish(daily_); !finished) end = finished;
        daily_ = std::move(*staged->daily);
    }
    if (staged->listener) {
        if (httpListener_) httpListener_->Stop();
        httpListener_ = std::move(*staged->listener);
        staged->listener.reset();
        if (staged->next.http) SayServing(*staged->next.http, *httpListener_);
    }
    if (httpState_) {
        const int offlineAfter = staged->next.http ? staged->next.http->offlineAfter : kDefaultOfflineAfter;
        httpState_->Reconfigure(RunDevices(staged->devices), offlineAfter);
    }
    if (staged->next.http && !httpSink_) MakeHttpSink(staged->devices, staged->address);
    if (!staged->next.http) {
        httpSink_.reset();
        httpListener_.reset();
    }
    if (httpSink_)
        httpSink_->Reconfigure(staged->devices.empty() ? staged->address : staged->devices.back().address);
    if (staged->changes.outputs.mqtt) {
        // What the old connection has not delivered goes out on the new one.
        std::deque<QueuedReading> unsent;
        if (mqtt_) unsent = mqtt_->Handover();
        mqtt_.reset();
        if (staged->next.mqtt) {
            if (RunResult started = StartMqtt(*staged->next.mqtt); !started) {
                if (end) end = started;
            } else {
                mqtt_->Adopt(std::move(unsent));
            }
        }
    } else if (staged->changes.outputs.mqttDevices && mqtt_) {
        mqtt_->Reconfigure(*staged->next.mqtt);
    }
    kept_ = WithoutPassword(std::move(staged->next));
    return end;
}

void PollOutputs::Reconnected() {
    if (httpState_) httpState_->CountReconnect();
}

std::vector<PollSink*> PollOutputs::Sinks() const {
    std::vector<PollSink*> sinks;
    for (PollSink* sink : std::initializer_list<PollSink*>{csv_.get(), daily_.get(), plot_.get(), mqtt_.get(), httpSink_.get()})
        if (sink) sinks.push_back(sink);
    return sinks;
}

}  // namespace qh::cli
