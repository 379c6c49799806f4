#pragma once
// A gateway's configuration made into the pieces of a poll run: the line,
// its devices, the schedule and the outputs, as poll's options make them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/poll_engine.h"
#include "engine/result.h"
#include "gateway/gateway_config.h"
#include "line/connection.h"
#include "outputs/run_outputs.h"

namespace qh {

struct GatewayRun {
    Connection connection;
    std::vector<PollDevice> devices;
    PollPlan plan;
    RunOutputs outputs;
    QStringList warnings;  // usable, but the administrator should know

    // What the engine polls.
    PollSetup Setup() const { return {connection.Timing(), devices, plan}; }
};

// Why a reload from `before` to `after` cannot be taken while the line
// stays open: another port, baud rate or RS-485 mode (Usage; the service is
// restarted for those), or nothing.
[[nodiscard]] Result<void, Failure> CheckLineKept(const GatewayRun& before, const GatewayRun& after,
                                                  const QString& source);

// Why the configuration read from `source` cannot be used: an interval too
// short for its devices (Usage), an unreadable password or CA file (Output).
Result<GatewayRun, Failure> SetUpGateway(const GatewayConfig& config, const QString& source,
                                         const QString& settingsFolder);

}  // namespace qh
