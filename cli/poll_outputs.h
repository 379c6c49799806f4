#pragma once
// The outputs a poll run writes to besides the console: each adds its
// options and, when the command line (or a gateway's configuration) asks
// for it, one PollSink.

#include <QCommandLineParser>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/connection_options.h"
#include "cli/mqtt_options.h"
#include "http/http_listener.h"
#include "engine/poll_engine.h"
#include "engine/poll_record.h"
#include "http/listen_address.h"

namespace qh::cli {

// The HTTP listener a run asks for.
struct HttpChoice {
    ListenAddress address;
    int offlineAfter = kDefaultOfflineAfter;
};

// What outputs a run asks for.
struct OutputChoice {
    std::optional<QString> csvFile;
    std::optional<QString> csvDir;  // daily files
    std::optional<QString> plotFile;
    std::optional<MqttSinkSettings> mqtt;
    std::optional<HttpChoice> http;
};

class PollOutputs {
public:
    using Log = std::function<void(const QString&)>;  // one line, without '\n'

    PollOutputs();
    ~PollOutputs();
    PollOutputs(const PollOutputs&) = delete;
    PollOutputs& operator=(const PollOutputs&) = delete;

    void AddOptions(QCommandLineParser& parser);
    // Lines for --help below the options, about the outputs.
    QString Help() const;
    // Where broker events and the MQTT summary go; default: stderr.
    void SetLog(Log log) { log_ = std::move(log); }
    // Reads the command line's choice, or why an option cannot be used.
    [[nodiscard]] Result<OutputChoice, Failure> Read(const QCommandLineParser& parser, const Connection& connection,
                                                     const std::vector<PollDevice>& devices) const;
    // Builds the sinks asked for; why one cannot be set up (a refused file,
    // an unreachable broker, ...).
    [[nodiscard]] RunResult Build(OutputChoice choice, const Connection& connection,
                                  const std::vector<PollDevice>& devices);
    std::vector<PollSink*> Sinks() const;
    // The line came back after a break (SessionHooks::reconnected).
    void Reconnected();

private:
    RunResult StartHttp(const HttpChoice& choice, const Connection& connection, const std::vector<PollDevice>& devices,
                        bool csv);

    std::unique_ptr<RunState> httpState_;        // outlives the listener and its sink
    std::unique_ptr<HttpListener> httpListener_;  // stopped before the state goes
    std::vector<std::unique_ptr<PollSink>> sinks_;
    MqttSink* mqtt_ = nullptr;
    Log log_;
};

}  // namespace qh::cli
