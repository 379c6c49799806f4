// The commands of qh7421d-cli, on Qt, as the module its program loads for
// every command line it does not answer itself.
#include "cli/commands.h"

extern "C" __attribute__((visibility("default"))) int qh7421d_commands_main(int argc, char** argv)
{
    return qh::cli::RunCommandLine(argc, argv);
}
