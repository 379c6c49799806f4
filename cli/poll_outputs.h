#pragma once
// The outputs a poll run writes to besides the console: each adds its
// options and, when the command line asks for it, one PollSink.

#include <QCommandLineParser>
#include <QString>
#include <memory>
#include <vector>

#include "cli/connection_options.h"
#include "poll/poll_record.h"

namespace qh::cli {

class PollOutputs {
public:
    PollOutputs();
    ~PollOutputs();
    PollOutputs(const PollOutputs&) = delete;
    PollOutputs& operator=(const PollOutputs&) = delete;

    void AddOptions(QCommandLineParser& parser);
    // Lines for --help below the options, about the outputs.
    QString Help() const;
    // Builds the sinks the command line asks for; false with `error` and
    // `exitCode` when one cannot be set up (a refused file, an unreachable
    // broker, ...).
    bool Build(const QCommandLineParser& parser, const Connection& connection, QString& error, int& exitCode);
    std::vector<PollSink*> Sinks() const;

private:
    std::vector<std::unique_ptr<PollSink>> sinks_;
};

}  // namespace qh::cli
