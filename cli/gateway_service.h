#pragma once
// The gateway as a Windows service: --install-service and --remove-service
// (the Service Control Manager's entry for one CONFIG) and --service (how the
// SCM starts it). On Windows only; elsewhere systemd runs the gateway
// (packaging/qh7421d-gateway@.service), and none of them is added.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace qh::cli {

void AddServiceOptions(QCommandLineParser& parser);

// Nothing when none of them is given; otherwise the exit code of installing,
// removing, or of `run` (the gateway's run of `args` without --service) under
// the SCM.
std::optional<int> RunServiceOption(const QCommandLineParser& parser, const QStringList& args,
                                    int (*run)(const QStringList&));

// qh7421d-gateway-NAME from CONFIG's name without its last suffix; what
// would need quoting in `sc` (spaces, quotes, slashes) made "-".
QString GatewayServiceName(const QString& configPath);

// The service's command line: "PROGRAM" gateway --service "CONFIG", each
// quoted as Windows' C runtime reads it back.
QString GatewayServiceCommandLine(const QString& program, const QString& configPath);

// Where the service's messages go: beside CONFIG, its name with ".log".
QString GatewayServiceLogPath(const QString& configPath);

}  // namespace qh::cli
