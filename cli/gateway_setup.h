#pragma once
// A gateway's configuration made into the pieces of a poll run: the line,
// its devices, the schedule and the outputs, as poll's options make them.

#include <QString>
#include <optional>
#include <vector>

#include "cli/poll_outputs.h"
#include "gateway/gateway_config.h"
#include "line/connection.h"
#include "poll/poll_run.h"

namespace qh::cli {

struct GatewayRun {
    Connection connection;
    std::vector<PollDevice> devices;
    PollPlan plan;
    OutputChoice outputs;
};

// Nothing, with `error` and `exitCode`, when the configuration cannot be
// used: an interval too short for its devices, an unreadable password file.
std::optional<GatewayRun> SetUpGateway(const GatewayConfig& config, const QString& source, QString& error,
                                       int& exitCode);

}  // namespace qh::cli
