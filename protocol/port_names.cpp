#include "protocol/port_names.h"

namespace qh {

namespace {

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> ComPortNumber(std::string_view text) {
    if (text.size() < 4 || text.size() > 9) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] | 0x20) != "com"[i]) return std::nullopt;
    int number = 0;
    for (const char c : text.substr(3)) {
        if (!Digit(c)) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool HasUrlScheme(std::string_view text) {
    if (text.empty() || !Letter(text[0])) return false;
    std::size_t at = 1;
    while (at < text.size() && (Letter(text[at]) || Digit(text[at]) || text[at] == '+' || text[at] == '.' || text[at] == '-'))
        ++at;
    return text.substr(at).starts_with("://");
}

}  // namespace qh
