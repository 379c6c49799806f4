#pragma once
// Whether a run's CSV log could be written where it is asked for, without
// writing it: what `gateway --check` tells before the service starts.

#include <QString>
#include <optional>

#include "engine/result.h"

namespace qh {

// (Output) why a log file at `file`, or daily files in `folder`, cannot be
// written by this user: a folder where the file should be, a file where the
// folder should be, or no permission where it or the folder it would be made in is.
[[nodiscard]] Result<void, Failure> CsvPlaceUsable(const std::optional<QString>& file,
                                                   const std::optional<QString>& folder);

}  // namespace qh
