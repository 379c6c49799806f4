#include "cli/left_out.h"

#include <algorithm>
#include <cstdio>

#include "cli/exit_code_help.h"

namespace qh::cli {

std::optional<int> RefuseLeftOut(const Command& command, const QStringList& args) {
#ifdef Q_OS_WIN
    auto refuse = [&](const char* what) {
        std::fprintf(stderr, "qh7421d-cli %s: %s\n", command.name, what);
        return std::optional<int>(kExitUsage);
    };
    // Runs that draw are the ones that need the GUI.
    if (command.needsGui && command.needsGui(args))
        return refuse("charts are not drawn by the Windows build yet; "
                      "draw the CSV log with 'qh7421d-cli plot' of the Linux build");
    const bool mqtt = std::any_of(args.begin(), args.end(),
                                  [](const QString& arg) { return arg.startsWith(QLatin1String("--mqtt")); });
    if (mqtt)
        return refuse("MQTT (--mqtt...) is not in the Windows build; publish with the Linux build, "
                      "or log with --csv");
#else
    Q_UNUSED(command);
    Q_UNUSED(args);
#endif
    return std::nullopt;
}

const char* LeftOutCommand(const QString& name) {
#ifdef Q_OS_WIN
    if (name == QLatin1String("gateway"))
        return "the gateway is a systemd service of the Linux build; on Windows poll a bus with "
               "'qh7421d-cli poll --address LIST --csv-dir DIR'";
#else
    Q_UNUSED(name);
#endif
    return nullptr;
}

}  // namespace qh::cli
