/*
 * Picks Chinese or English for a page from an Accept-Language header. PageLanguageFor cuts the
 * header at commas and each entry at semicolons, and keeps the best weight and its position for
 * Chinese, English and "*". Chinese needs a higher weight than its rival, or an equal one earlier
 * in the header; everything else, an empty header included, gives English.
 */
#include "http/accept_language.h"

#include <cctype>
#include <string>

namespace qh {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only `text` is lowered, so `prefix` has to be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "zh", "zh-CN", "ZH-hant" ... but not "zht".
bool IsRangeOf(std::string_view range, std::string_view language) {
    return StartsWithNoCase(range, language) && (range.size() == language.size() || range[language.size()] == '-');
}

// A q-value in thousandths, as RFC 9110 writes it: 0, 0.5, 1, 1.000; else nothing.
int QValue(std::string_view text) {
    // Five characters leave room for three decimals at most, so `scale` is still 1 at the last
    // digit: "0.125" gives 100 + 20 + 5 = 125.
    if (text.empty() || text.size() > 5 || (text[0] != '0' && text[0] != '1')) return -1;
    int value = (text[0] - '0') * 1000;
    if (text.size() == 1) return value;
    if (text[1] != '.') return -1;
    int scale = 100;
    for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        value += (text[i] - '0') * scale;
    }
    // Catches what the first digit lets through: "1.001" adds up to 1001 and is refused.
    return value > 1000 ? -1 : value;
}

struct Best {
    int q = 0;
    std::size_t index = 0;  // order in the header: earlier wins a tie
    // A tie does not replace the earlier entry, and a weight of 0 is never taken up.
    void Offer(int value, std::size_t at) {
        if (value > q) *this = {value, at};
    }
};

}  // namespace

PageLanguage PageLanguageFor(std::string_view header) {
    Best chinese;
    Best english;
    Best any;  // "*": English is what it gets
    std::size_t index = 0;
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        ++index;
        const std::size_t semicolon = item.find(';');
        const std::string_view range = Trimmed(item.substr(0, semicolon));
        int q = 1000;
        for (std::string_view params = semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
             !params.empty();) {
            const std::size_t next = params.find(';');
            const std::string_view param = Trimmed(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            // Blanks around "=" are allowed, other parameters are ignored, and of several q the
            // last one counts.
            if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && Trimmed(param.substr(1)).starts_with('='))
                q = QValue(Trimmed(Trimmed(param.substr(1)).substr(1)));
        }
        if (q < 0 || range.empty()) continue;  // a malformed entry counts for nothing
        if (IsRangeOf(range, "zh")) chinese.Offer(q, index);
        else if (IsRangeOf(range, "en")) english.Offer(q, index);
        else if (range == "*") any.Offer(q, index);
    }
    // A named English range outranks "*" even with a lower weight: in "en;q=0.3, *;q=0.9,
    // zh;q=0.5" Chinese wins with 500 against 300.
    const Best others = english.q > 0 ? english : any;
    // "en, zh" ties at 1000 and English came first; "zh, en" gives Chinese.
    const bool zhFirst = chinese.q > others.q || (chinese.q == others.q && chinese.index < others.index);
    return chinese.q > 0 && zhFirst ? PageLanguage::Chinese : PageLanguage::English;
}

std::string_view PageLanguageTag(PageLanguage language) {
    return language == PageLanguage::Chinese ? "zh-CN" : "en";
}

}  // namespace qh
