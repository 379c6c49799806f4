#pragma once
// Lists of bus addresses as the command line takes them: "1,5,9", "1-10",
// "1,5,10-20". Both scan (what to try) and poll (what to ask) read them.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/limits.h"
#include "protocol/result.h"

namespace qh {

// A number as these lists write it: plain decimal digits, no sign or spaces.
std::optional<int> ListNumber(const QString& text);

// Addresses from 1 to `highest`, each once, in the order given. A refusal
// names `option` ("--addresses") and what it takes.
Result<std::vector<std::uint8_t>, QString> ParseAddressList(const QString& text, const QString& option, int highest);

}  // namespace qh
