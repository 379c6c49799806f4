#pragma once
// The page's language from a request's Accept-Language: Chinese when a zh
// range is preferred to English, by q-values and then by order; English
// otherwise (no header, a malformed one, or neither listed).

#include <string_view>

namespace qh {

enum class PageLanguage { English, Chinese };

PageLanguage PageLanguageFor(std::string_view acceptLanguage);

// "en" or "zh-CN", as <html lang="..."> takes it.
std::string_view PageLanguageTag(PageLanguage language);

}  // namespace qh
