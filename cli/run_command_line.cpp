#include "cli/commands.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/chart_loader.h"
#include "cli/exit_code_help.h"
#include "process/console_text.h"

namespace qh::cli {

namespace {

void PrintUsage(FILE* out)
{
    std::fputs("Usage: qh7421d-cli [--help] [--version] <command> [options]\n\n"
               "Service tool for the QH7421D temperature-and-humidity sensor.\n\n"
               "Commands:\n",
               out);
    for (const qh::cli::Command& command : qh::cli::Commands())
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fputs("\n'qh7421d-cli <command> --help' describes a command and its options.\n\n", out);
    std::fputs(qh::cli::ExitCodeHelp(), out);
}

}  // namespace

int RunCommandLine(int argc, char* argv[])
{
    qh::UseUtf8Console();
    const char* first = argc > 1 ? argv[1] : "";
    const std::string_view name(first);
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return qh::kExitOk;
    }
    if (name == "--version" || name == "-V") {
        std::printf("qh7421d-cli %s\n", QH_VERSION);
        return qh::kExitOk;
    }
    if (name.empty()) {
        PrintUsage(stderr);
        return qh::kExitUsage;
    }
    const qh::cli::Command* command = qh::cli::FindCommand(QString::fromLocal8Bit(first));
    if (!command) {
        std::fprintf(stderr, "qh7421d-cli: unknown command '%s' (see qh7421d-cli --help)\n", first);
        return qh::kExitUsage;
    }

    // Arguments as Qt sees them, with "qh7421d-cli <command>" as the program name.
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    std::unique_ptr<QCoreApplication> app;
    if (command->needsGui && command->needsGui(args)) {
        // The GUI libraries come with the chart module, only for runs that draw.
        qh::ChartModule chart;
        if (const auto loaded = chart.Load(qh::ChartModule::Candidates(qh::ChartModule::ProgramDir(argv[0]))); !loaded) {
            std::fprintf(stderr, "qh7421d-cli %s: %s\n", first, loaded.error().text.c_str());
            return qh::ExitCodeFor(loaded.error().kind);
        }
        app = chart.CreateApplication(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("qh7421d"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QH_VERSION));
    args.prepend(QStringLiteral("qh7421d-cli %1").arg(QLatin1String(command->name)));
    return command->run(args);
}

}  // namespace qh::cli
