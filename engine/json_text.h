#pragma once
// JSON strings as every output writes them: a port name or any other text
// may hold quotes, backslashes or control characters.

#include <string>
#include <string_view>

namespace qh {

// `text` (UTF-8) quoted, with '"', '\' and U+0000 to U+001F escaped as JSON
// requires: \b \f \n \r \t, the rest as \u00xx; everything else as it is.
// The same bytes as QJsonDocument writes.
std::string JsonString(std::string_view text);

}  // namespace qh
