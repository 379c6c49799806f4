#include "gateway/config_bytes.h"

#include <algorithm>

namespace qh {

Result<void, ConfigBytesProblem> CheckConfigBytes(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return Failed{ConfigBytesProblem{0, "holds NUL bytes: a binary file, not a TOML text"}};
    int dots = 0;
    for (std::size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
        if (++dots <= kMostDotsInAConfig) continue;
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        return Failed{ConfigBytesProblem{
            static_cast<int>(line), "more than " + std::to_string(kMostDotsInAConfig) +
                                        " dots ('.') up to this line; a gateway's configuration needs a few dozen, "
                                        "and keys nested that deep cannot be read: remove some, such as those in comments"}};
    }
    return {};
}

}  // namespace qh
