#pragma once
// `qh7421d-cli poll` without Qt, for one device on a local serial line or a
// network line (tcp://, rfc2217://) with the console as its only output
// (read_request.h): the schedule, the status line or the piped lines, the
// reconnects of a network line, the closing summary and the end are the
// full program's. CSV logs, charts, MQTT and buses are left to it.

#include <optional>

#include "engine/poll_record.h"

namespace qh {

// How the run ended; nothing when the full program must answer instead
// (then nothing has been sent on the line).
std::optional<RunResult> PlainPoll(int argc, const char* const* argv);

}  // namespace qh
