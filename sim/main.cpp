// qh7421d-sim: a simulated QH7421D sensor on a pseudo-terminal.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pseudo_terminal.h"
#include "sim/sim_loop.h"
#include "sim/sim_options.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const qh::sim::ParsedOptions parsed = qh::sim::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "qh7421d-sim: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(qh::sim::HelpText("qh7421d-sim").c_str(), stdout);
        return 0;
    }

    // Before the link exists: a stop signal from then on must remove it.
    qh::StopSignals signals;
    if (!signals.Ok()) {
        std::perror("qh7421d-sim: signals");
        return 1;
    }
    qh::sim::PseudoTerminal pty;
    if (const qh::Result<void, std::string> opened = pty.Open(); !opened) {
        std::fprintf(stderr, "qh7421d-sim: %s\n", opened.error().c_str());
        return 1;
    }
    qh::sim::DeviceLink link;
    if (!parsed.options.link.empty()) {
        if (const qh::Result<void, std::string> linked = link.Create(parsed.options.link, pty.SlavePath()); !linked) {
            std::fprintf(stderr, "qh7421d-sim: %s\n", linked.error().c_str());
            return 1;
        }
    }
    // The first line is the contract with scripts and tests: the device path.
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    return qh::sim::RunSimulator(parsed.options, pty, signals);
}
