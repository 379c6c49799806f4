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
#include "outputs/run_changes.h"
#include "outputs/run_outputs.h"

namespace qh {
class CsvLog;
class DailyCsvLog;
class PlotSink;
class HttpSink;
}  // namespace qh

namespace qh::cli {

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
    [[nodiscard]] Result<RunOutputs, Failure> Read(const QCommandLineParser& parser, const Connection& connection,
                                                   const std::vector<PollDevice>& devices) const;
    // Builds the sinks asked for; why one cannot be set up (a refused file,
    // an unreachable broker, ...).
    [[nodiscard]] RunResult Build(RunOutputs outputs, const Connection& connection,
                                  const std::vector<PollDevice>& devices);
    // In the order they see each poll.
    std::vector<PollSink*> Sinks() const;
    // The line came back after a break (SessionHooks::reconnected).
    void Reconnected();
    // The line is open and the run under way (SessionHooks::started): the
    // listener is announced then, not before a line that may fail to open.
    void LineOpened();
    // The listener's state, when the run listens (a reload's figures).
    RunState* State() const { return httpState_.get(); }

    // A reload's outputs, made ready beside the ones in use and taken as one
    // step between rounds.
    class Staged;
    // What can fail is done here, before anything changes: a new CSV file
    // or folder opened, a changed listener bound (beside the old one), the
    // web configuration read again. Why the reload cannot be taken, with
    // the outputs in use untouched.
    [[nodiscard]] Result<std::shared_ptr<Staged>, Failure> Prepare(RunOutputs next, const Connection& connection,
                                                                   const std::vector<PollDevice>& devices);
    // Between rounds: the staged outputs replace those that changed; the
    // others, and what they hold, are kept. A replaced MQTT connection first
    // sends what it has queued (within its drain time) and closes, then the
    // new one connects: why it could not (the run goes on without MQTT).
    [[nodiscard]] RunResult Take(const std::shared_ptr<Staged>& staged);

private:
    RunResult StartMqtt(MqttSinkSettings settings);
    RunResult StartHttp(const HttpOutput& http, const Connection& connection, const std::vector<PollDevice>& devices);
    Result<std::unique_ptr<HttpListener>, Failure> Listen(const HttpOutput& http);
    void SayServing(const HttpOutput& http, const HttpListener& listener) const;
    void MakeHttpSink(const std::vector<PollDevice>& devices, std::uint8_t address);
    Log Logger() const;

    std::optional<HttpOutput> unannounced_;  // the listener, until the line is open
    RunOutputs kept_;                             // what is in use, without the password
    std::unique_ptr<CsvLog> csv_;
    std::unique_ptr<DailyCsvLog> daily_;
    std::unique_ptr<PlotSink> plot_;
    std::unique_ptr<MqttSink> mqtt_;
    std::unique_ptr<RunState> httpState_;         // outlives the listener and its sink
    std::unique_ptr<HttpListener> httpListener_;  // stopped before the state goes
    std::unique_ptr<HttpSink> httpSink_;
    Log log_;
};

}  // namespace qh::cli
