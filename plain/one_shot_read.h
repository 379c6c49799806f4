#pragma once
// `qh7421d-cli read` without Qt: for the command lines it is sure of
// (read_request.h) on a local serial line it can lock and open, the whole
// read; the answer, output and exit code, is the full program's.

#include <optional>

namespace qh {

// The exit code; nothing when the full program must answer instead (then
// nothing has been sent on the line).
std::optional<int> OneShotRead(int argc, const char* const* argv);

}  // namespace qh
