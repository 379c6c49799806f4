/*
 * Reads the user name and password out of a Basic Authorization header, and returns nothing for a
 * header that does not have that form.
 */
#include "http/basic_credentials.h"

#include <cctype>

namespace qh {

namespace {

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64 with its padding; nothing else is taken.
std::optional<std::string> DecodeBase64(std::string_view text) {
    // Whole groups of four only, so unpadded text is refused.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    // Each character adds six bits, and a byte is taken off the top once eight are held. "dTpw"
    // gives the three bytes "u:p"; "QQ==" has 12 bits, gives "A" and drops the four left over.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = Sextet(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    return bytes;
}

}  // namespace

std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header) {
    constexpr std::string_view kScheme = "basic";
    // The size is tested first, so that the index after the scheme exists.
    if (header.size() <= kScheme.size() || header[kScheme.size()] != ' ') return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)  // the scheme's name is case-insensitive
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return std::nullopt;
    std::string_view token = header.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    const std::optional<std::string> decoded = DecodeBase64(token);
    if (!decoded) return std::nullopt;
    // Splits at the first colon, so a password may hold more: "a:b:c" is user "a" with password
    // "b:c". Either part may be empty.
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace qh
