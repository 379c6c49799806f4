#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_codes.h"

namespace qh::cli {

int RunRead(const QStringList&)
{
    std::fputs("qh7421d-cli read: not built yet\n", stderr);
    return kExitUsage;
}

}  // namespace qh::cli
