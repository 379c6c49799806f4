/*
 * Decides, without any Qt type, whether a command line can be answered with text alone. The
 * arguments are walked in order, and the first that asks for help or the version, or that is not
 * understood, ends the walk with an exit code and its text. When none does, the empty result lets
 * the window open. Options that take a value are only stepped over here, their values unchecked.
 */
#include "app/start_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qh {

namespace {

constexpr int kExitUsage = 2;  // as qh7421d-cli's usage errors

// QGuiApplication's and QApplication's own options, taken with one dash or two.
constexpr std::array<std::string_view, 11> kQtWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "display", "style", "stylesheet", "session"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

constexpr std::string_view kHelp =
    "Usage: qh7421d [--lang zh|en]\n"
    "Opens the QH7421D service tool's window: single and cyclic reads, every frame in hex,\n"
    "the bus address; settings in comm.set.\n"
    "\n"
    "Options:\n"
    "  --lang zh|en   The window's language (default: the one saved, else the system's).\n"
    "  -h, --help     Show this help and exit.\n"
    "  --version      Show the version and exit.\n"
    "Qt's own options, such as -platform offscreen, are taken too.\n"
    "\n"
    "Reads, polls, scans and the gateway on the command line: qh7421d-cli --help.\n";

bool Among(std::string_view name, const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

StartAnswer Refused(std::string what) {
    return {kExitUsage, {}, "qh7421d: " + what + " (see --help)\n"};
}

}  // namespace

std::optional<StartAnswer> AnswerOnTerminal(const std::vector<std::string>& args, const std::string& version) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help" || arg == "-help") return StartAnswer{0, std::string(kHelp), {}};
        if (arg == "--version" || arg == "-version") return StartAnswer{0, "qh7421d " + version + "\n", {}};
        if (arg.size() < 2 || arg[0] != '-') return Refused("unexpected argument \"" + std::string(arg) + "\"");
        // One or two leading dashes come off first, then anything from '=' on: -style and
        // --style=fusion both leave the name style.
        const std::string_view dashed = arg.substr(arg[1] == '-' ? 2 : 1);
        const std::string_view name = dashed.substr(0, dashed.find('='));
        if (name == "lang" || Among(name, kQtWithValue)) {
            // The next argument is skipped unread, so in "--lang --help" the --help counts as the
            // language and no help is shown. A --lang at the very end merely ends the loop.
            if (dashed.find('=') == std::string_view::npos) ++i;  // its value follows
            continue;
        }
        if (Among(name, kQtFlags)) continue;
        return Refused("unknown option " + std::string(arg.substr(0, arg.find('='))));
    }
    return std::nullopt;
}

}  // namespace qh
