#pragma once
// JSON strings and numbers as every output writes them: a port name or any
// other text may hold quotes, backslashes or control characters.

#include <string>
#include <string_view>

namespace qh {

// `text` (UTF-8) quoted, with '"', '\' and U+0000 to U+001F escaped as JSON
// requires: \b \f \n \r \t, the rest as \u00xx; everything else as it is.
// The same bytes as QJsonDocument writes.
std::string JsonString(std::string_view text);

// `value` as QJsonDocument writes a number: the shortest text that reads
// back as the same double ("21.5", "1e-05"), a whole number below 2^53 as an
// integer, -0 as "0"; JSON has no NaN or infinity, so those are "null".
std::string JsonNumber(double value);

}  // namespace qh
