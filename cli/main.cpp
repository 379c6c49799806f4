// qh7421d-cli: the command-line companion of the QH7421D service tool.
//
// Loading Qt costs a start-up more than a whole one-shot read on the line,
// so this program does not link it: a plain `read` on a local serial line is
// done here, and so is a console `poll` of one device on one, whose Qt event
// loop would cost more than the poll; every other command line goes to the
// commands, built on Qt, in a module loaded for it. Windows links the commands in.
#include <cstdio>

#include "cli/exit_codes.h"

#ifdef QH_COMMANDS_LINKED
#include "cli/commands.h"
#else
#include <dlfcn.h>
#include <optional>
#include <string>

#include "plain/one_shot_read.h"
#include "plain/plain_poll.h"
#include "process/module_paths.h"
#endif

#ifndef QH_COMMANDS_LINKED
namespace {

using CommandsMain = int (*)(int, char**);

// "who: failure" on stderr, and the failure's exit code.
int Reported(const std::string& who, const qh::Failure& failure)
{
    std::fprintf(stderr, "%s: %s\n", who.c_str(), failure.text.c_str());
    return qh::ExitCodeFor(failure.kind);
}

qh::Result<CommandsMain, qh::Failure> LoadCommands()
{
    std::string reasons;
    for (const std::string& path : qh::ModulePaths(qh::RunningProgramDir(), "qh7421d-commands.so")) {
        // Global: the network lines' module takes the line classes from it.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        const auto commandsMain = module ? reinterpret_cast<CommandsMain>(::dlsym(module, "qh7421d_commands_main")) : nullptr;
        if (commandsMain) return commandsMain;
        reasons += (reasons.empty() ? "" : "; ") + std::string(module ? path + " lacks its entry point" : ::dlerror());
    }
    // A file that cannot be read, as a log would be.
    return qh::Failed{qh::Failure{qh::FailureKind::Output, "its commands cannot be loaded: " + reasons}};
}

// The exit code of a command the program ran itself, its failure on stderr.
int Ended(const char* command, const qh::Result<void, qh::Failure>& end)
{
    return end ? qh::kExitOk : Reported(std::string("qh7421d-cli ") + command, end.error());
}

}  // namespace
#endif

int main(int argc, char* argv[])
{
#ifdef QH_COMMANDS_LINKED
    return qh::cli::RunCommandLine(argc, argv);
#else
    if (const auto done = qh::OneShotRead(argc, argv)) return Ended("read", *done);
    if (const auto done = qh::PlainPoll(argc, argv)) return Ended("poll", *done);
    const auto commands = LoadCommands();
    return commands ? (*commands)(argc, argv) : Reported("qh7421d-cli", commands.error());
#endif
}
