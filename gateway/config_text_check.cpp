#include "gateway/config_text_check.h"

#include <string>

namespace qh {

namespace {

enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool Ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Up to two quotes right before a closing triple belong to the text ("""a""""" is a"").
std::size_t EndQuotes(std::string_view text, std::size_t at, char quote) {
    std::size_t extra = 0;
    while (extra < 2 && at + extra < text.size() && text[at + extra] == quote) ++extra;
    return extra;
}

ConfigTextProblem EscapedOutsideAscii(int line) {
    return {line, "a backslash before a character outside ASCII in a text; write it as \\uXXXX"};
}

ConfigTextProblem TooDeep(int line) {
    return {line, "keys nested deeper than " + std::to_string(kMostDotsOnAConfigLine) +
                      " levels; a gateway's configuration has two"};
}

}  // namespace

std::optional<ConfigTextProblem> CheckConfigText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return ConfigTextProblem{0, "holds NUL bytes: a binary file, not a TOML text"};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // the byte-order mark editors on Windows write
    State state = State::Normal;
    int line = 1;
    int dots = 0;  // outside quotes on this line: each may open a level of keys
    // The last character outside quotes and blanks on this line: a quote
    // opens a text only where a key or a value starts. Elsewhere ("1\"é",
    // "x = 0.'é'") the reader takes it as part of a bare value, whose every
    // character it asks the Unicode tables about.
    char previous = '\n';
    bool afterEquals = false;  // on this line: values, where a dot starts nothing
    // The arrays and inline tables open around here, over lines: values too,
    // but in an inline table each key up to its '=' is a key again.
    std::string nest;
    bool inlineKey = false;
    const auto starts = [text](std::size_t at, std::string_view what) { return text.substr(at).starts_with(what); };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n') {
            ++line;
            dots = 0;
            if (state != State::MultiBasic && state != State::MultiLiteral) {
                state = State::Normal;
                previous = '\n';
                afterEquals = false;
            }
            continue;
        }
        switch (state) {
        case State::Normal: {
            if (!Ascii(c))
                return ConfigTextProblem{line, "a character outside ASCII outside quotes (names and paths go in quotes)"};
            if (c == ' ' || c == '\t') continue;
            if (inlineKey && c == '=') {  // an inline table's key ends: its value follows
                inlineKey = false;
                previous = '=';
                continue;
            }
            const bool inValue = (afterEquals || !nest.empty()) && !inlineKey;
            // An inline table's key starts after its '{' or ',' (or a dot of the key).
            const char* tokenStarts = inlineKey ? "{,." : inValue ? "\n=[{," : "\n[.";
            const bool startsToken = std::string_view(tokenStarts).find(previous) != std::string_view::npos;
            // Inside a bare value ("0x[['é'", "1='é'") these open nothing: the reader scans on to its end.
            const bool inBare = !startsToken && (c == '[' || c == '{' || (inValue && c == '='));
            previous = inBare ? 'x' : c;
            if (c == '#') {
                state = State::Comment;
            } else if (c == '.' && ++dots > kMostDotsOnAConfigLine) {
                return TooDeep(line);
            } else if (inBare) {
                continue;
            } else if (c == '=') {
                afterEquals = true;
            } else if ((c == '[' || c == '{') && inValue) {
                nest += c;
                inlineKey = c == '{';
            } else if (!nest.empty() && c == (nest.back() == '[' ? ']' : '}')) {
                nest.pop_back();
                inlineKey = false;
            } else if (c == ',' && !nest.empty() && nest.back() == '{') {
                inlineKey = true;
            } else if (startsToken) {
                if (starts(at, "\"\"\"")) state = State::MultiBasic, at += 2;
                else if (starts(at, "'''")) state = State::MultiLiteral, at += 2;
                else if (c == '"') state = State::Basic;
                else if (c == '\'') state = State::Literal;
            }
            break;
        }
        case State::Comment:
            break;
        case State::Basic:
            if (c == '\\' && at + 1 < text.size() && !Ascii(text[at + 1])) return EscapedOutsideAscii(line);
            if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n') ++at;  // an escaped quote does not end it
            else if (c == '"') state = State::Normal;
            break;
        case State::Literal:
            if (c == '\'') state = State::Normal;
            break;
        case State::MultiBasic:
            if (c == '\\') {
                // A backslash at the end of a line drops the white space that
                // follows, which is where the Unicode tables are asked.
                // A backslash asks the same of whatever follows it.
                std::size_t next = at + 1;
                while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) ++next;
                if (next < text.size() && !Ascii(text[next])) return EscapedOutsideAscii(line);
                if (next < text.size() && text[next] == '\n') {
                    while (next < text.size() &&
                           (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n')) {
                        if (text[next] == '\n') ++line;
                        ++next;
                    }
                    if (next < text.size() && !Ascii(text[next]))
                        return ConfigTextProblem{line, "a text continued after a backslash goes on with a character "
                                                       "outside ASCII; write it as \\uXXXX or keep the text on one line"};
                    at = next - 1;
                } else {
                    ++at;
                }
            } else if (starts(at, "\"\"\"")) {
                state = State::Normal;
                at += 2 + EndQuotes(text, at + 3, '"');
            }
            break;
        case State::MultiLiteral:
            if (starts(at, "'''")) {
                state = State::Normal;
                at += 2 + EndQuotes(text, at + 3, '\'');
            }
            break;
        }
    }
    return std::nullopt;
}

}  // namespace qh
