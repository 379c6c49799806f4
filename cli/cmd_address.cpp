#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_codes.h"

namespace qh::cli {

int RunAddress(const QStringList&)
{
    std::fputs("qh7421d-cli address: not built yet\n", stderr);
    return kExitUsage;
}

}  // namespace qh::cli
