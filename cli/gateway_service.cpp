/*
 * Installs, removes and runs the gateway as a Windows service for one CONFIG file.
 * RunServiceOption picks the action and makes the path absolute; Install registers a command line
 * holding --service, and that option later leads to Serve, which wraps the gateway's own run.
 * Service name and log path are worked out from CONFIG's path each time, so these functions agree
 * on them without storing anything. Off Windows no option is added and RunServiceOption returns
 * nothing.
 */
#include "cli/gateway_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "cli/command_line.h"
#include "cli/exit_codes.h"
#include "gateway/gateway_config.h"
#include "process/windows_command_line.h"

#ifdef _WIN32
#include "process/service_log_file.h"
#include "process/windows_service.h"
#endif

namespace qh::cli {

namespace {

// Without dashes, as the parser wants them; Serve and GatewayServiceCommandLine put the -- in
// front themselves.
const QString kInstall = QStringLiteral("install-service");
const QString kRemove = QStringLiteral("remove-service");
const QString kService = QStringLiteral("service");

QString Quoted(const QString& argument) {
    return QString::fromStdWString(QuoteWindowsArgument(argument.toStdWString()));
}

#ifdef _WIN32
int Install(const QStringList& args, const QString& config) {
    // Read only as a check, so a bad configuration is refused now and not first when the service
    // starts; the contents are not kept.
    if (const Result<GatewayConfig, Failure> read = ReadGatewayConfig(config); !read) return Fail(args, read.error());
    const QString name = GatewayServiceName(config);
    const QString log = GatewayServiceLogPath(config);
    ServiceEntry entry;
    entry.name = name.toStdWString();
    entry.displayName = QStringLiteral("QH7421D gateway (%1)").arg(QFileInfo(config).completeBaseName()).toStdWString();
    // Both values go into one arg() call, so a %2 inside a path is not taken for a placeholder.
    entry.description = QStringLiteral("Polls the sensors of one line as %1 says (qh7421d-cli gateway); its messages go to %2.")
                            .arg(QDir::toNativeSeparators(config), log)
                            .toStdWString();
    // Names the executable that is running now, so the service depends on it staying at this path.
    entry.commandLine = GatewayServiceCommandLine(QCoreApplication::applicationFilePath(), config).toStdWString();
    if (const Result<void, Failure> done = InstallService(entry); !done) return Fail(args, done.error());
    PrintOut(QStringLiteral("installed the service %1, started with Windows; \"sc start %1\" starts it now.\n"
                            "Its messages go to %2.\n")
                 .arg(name, log));
    return kExitOk;
}

int Remove(const QStringList& args, const QString& config) {
    // CONFIG itself is not read, so a service can be removed after its file was damaged or
    // deleted; its base name must still be the one used at installation.
    const QString name = GatewayServiceName(config);
    if (const Result<void, Failure> done = RemoveService(name.toStdWString()); !done) return Fail(args, done.error());
    PrintOut(QStringLiteral("removed the service %1\n").arg(name));
    return kExitOk;
}

// stderr is nowhere under the SCM: the log file takes it before anything
// is said, and is closed before the SCM hears the end.
int Serve(const QStringList& args, const QString& config, int (*run)(const QStringList&)) {
    const QString name = GatewayServiceName(config);
    // Connecting comes first because later outcomes, a log that cannot be opened included, are
    // reported through this object.
    Result<std::unique_ptr<ServiceRun>, Failure> service = ServiceRun::Connect(name.toStdWString());
    if (!service) return Fail(args, service.error());
    Result<std::unique_ptr<ServiceLogFile>, Failure> log = ServiceLogFile::Open(GatewayServiceLogPath(config).toStdWString());
    if (!log) {
        // There is no log to write to yet, so the exit code handed to Stopped is all that tells of
        // this failure.
        const int code = ExitCodeFor(log.error().kind);
        (*service)->Stopped(code);
        return code;
    }
    std::fprintf(stderr, "qh7421d-cli gateway: service %s started (%s)\n", name.toUtf8().constData(),
                 QDir::toNativeSeparators(config).toUtf8().constData());
    (*service)->Running();
    QStringList gatewayArgs = args;
    // What remains is an ordinary gateway command line. With --service left in, RunServiceOption
    // would lead these arguments back here.
    gatewayArgs.removeAll(QStringLiteral("--") + kService);
    const int code = run(gatewayArgs);
    std::fprintf(stderr, "qh7421d-cli gateway: service %s stopped (exit code %d)\n", name.toUtf8().constData(), code);
    log->reset();
    (*service)->Stopped(code);
    return code;
}
#endif

}  // namespace

// Must be called before the parser parses, or the three options would be refused as unknown.
void AddServiceOptions([[maybe_unused]] QCommandLineParser& parser) {
#ifdef _WIN32
    parser.addOption({kInstall, QStringLiteral("Register CONFIG's gateway as a Windows service (automatic start); as administrator.")});
    parser.addOption({kRemove, QStringLiteral("Stop CONFIG's service if it runs and remove it; as administrator.")});
    parser.addOption({kService, QStringLiteral("Run as the Service Control Manager's service (its command line, not typed).")});
#endif
}

std::optional<int> RunServiceOption([[maybe_unused]] const QCommandLineParser& parser,
                                    [[maybe_unused]] const QStringList& args,
                                    [[maybe_unused]] int (*run)(const QStringList&)) {
#ifdef _WIN32
    // The sum tells none from several: 0 hands back to the caller for an ordinary run, 1 goes on,
    // 2 or 3 is a usage error.
    const int given = int(parser.isSet(kInstall)) + int(parser.isSet(kRemove)) + int(parser.isSet(kService));
    if (given == 0) return std::nullopt;
    if (given > 1) return Fail(args, UsageFailure(QStringLiteral("give one of --install-service, --remove-service and --service")));
    if (parser.positionalArguments().size() != 1) return Fail(args, UsageFailure(QStringLiteral("give one CONFIG file")));
    // The SCM starts the service in System32: the file is named absolutely.
    const QString config = QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
    if (parser.isSet(kInstall)) return Install(args, config);
    if (parser.isSet(kRemove)) return Remove(args, config);
    return Serve(args, config, run);
#else
    return std::nullopt;
#endif
}

QString GatewayServiceName(const QString& configPath) {
    // The folder plays no part and only the last suffix goes: "C:/gw/north hall.v2.ini" gives
    // "north hall.v2", and so the service qh7421d-gateway-north-hall.v2. Letters outside ASCII are
    // kept.
    QString base = QFileInfo(configPath).completeBaseName();
    for (QChar& c : base) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.')) c = QLatin1Char('-');
    }
    return QStringLiteral("qh7421d-gateway-") + base;
}

QString GatewayServiceCommandLine(const QString& program, const QString& configPath) {
    // Both paths are quoted before they are joined, so one with blanks stays a single argument
    // when the service starts.
    return QStringLiteral("%1 gateway --%2 %3")
        .arg(Quoted(QDir::toNativeSeparators(program)), kService, Quoted(QDir::toNativeSeparators(configPath)));
}

QString GatewayServiceLogPath(const QString& configPath) {
    const QFileInfo file(configPath);
    // C:/gw/hall.ini gives C:\gw\hall.log on Windows. Install names this path to the user and
    // Serve opens it, so both must take it from here.
    return QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".log"));
}

}  // namespace qh::cli
