// qh7421d-cli: the command-line companion of the QH7421D service tool.
#include <QCoreApplication>
#ifdef QH_CLI_GUI
#include <QApplication>
#endif
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/commands.h"
#include "cli/exit_codes.h"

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

int main(int argc, char* argv[])
{
    const char* first = argc > 1 ? argv[1] : "";
    const std::string_view name(first);
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return qh::cli::kExitOk;
    }
    if (name == "--version" || name == "-V") {
        std::printf("qh7421d-cli %s\n", QH_VERSION);
        return qh::cli::kExitOk;
    }
    if (name.empty()) {
        PrintUsage(stderr);
        return qh::cli::kExitUsage;
    }
    const qh::cli::Command* command = qh::cli::FindCommand(QString::fromLocal8Bit(first));
    if (!command) {
        std::fprintf(stderr, "qh7421d-cli: unknown command '%s' (see qh7421d-cli --help)\n", first);
        return qh::cli::kExitUsage;
    }

    // Arguments as Qt sees them, with "qh7421d-cli <command>" as the program name.
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    std::unique_ptr<QCoreApplication> app;
    if (command->needsGui && command->needsGui(args)) {
#ifdef QH_CLI_GUI
        // Pictures are drawn without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
#else
        std::fprintf(stderr, "qh7421d-cli: '%s' needs the GUI libraries, which this build leaves out\n", first);
        return qh::cli::kExitUsage;
#endif
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("qh7421d"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QH_VERSION));
    args.prepend(QStringLiteral("qh7421d-cli %1").arg(QLatin1String(command->name)));
    return command->run(args);
}
