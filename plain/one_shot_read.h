#pragma once
// `qh7421d-cli read` without Qt: for the command lines it is sure of
// (read_request.h) on a local serial line it can lock and open, the whole
// read; its output and its end are the full program's.

#include <optional>

#include "engine/result.h"

namespace qh {

// How the read ended; nothing when the full program must answer instead
// (then nothing has been sent on the line).
std::optional<Result<void, Failure>> OneShotRead(int argc, const char* const* argv);

}  // namespace qh
