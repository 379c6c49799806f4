#pragma once
// What an Authorization header of the Basic scheme carries (RFC 7617): a
// user and a password, base64 of "user:password". Plain C++, fuzzed alone.

#include <optional>
#include <string>
#include <string_view>

namespace qh {

struct BasicCredentials {
    std::string user;
    std::string password;
};

// The user and password of `header` (the Authorization header's value), or
// nothing when it is not a well-formed Basic one.
[[nodiscard]] std::optional<BasicCredentials> ParseBasicAuthorization(std::string_view header);

// The challenge a refused request is answered with.
inline constexpr std::string_view kBasicChallenge = "Basic realm=\"qh7421d\"";

}  // namespace qh
