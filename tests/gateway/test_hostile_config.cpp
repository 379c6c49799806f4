// Files that are no configuration, given as one: binary bytes, characters
// that reached the hole in toml++'s Unicode tables, keys nested thousands
// deep, a 100 MB file and an endless device all end with a message naming
// the file, in bounded memory. Run in the sanitized build, these also show
// that neither fault of toml++ is reached.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ios>
#include <string>
#include <utility>

#include "gateway/config_bytes.h"
#include "gateway/gateway_config.h"
#include "tests/support/process_figures.h"

namespace qh {
namespace {

const std::string kValid = "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n";

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string Utf8(char32_t c) {
    const std::u32string one(1, c);
    return QString::fromUcs4(one.data(), 1).toStdString();
}

struct Hostile {
    const char* what;
    std::string text;
    std::string message;  // the whole message after "hostile.toml"; empty: the file is usable
};

void PrintTo(const Hostile& file, std::ostream* out) { *out << file.what; }

class HostileText : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileText, EndsWithAClearMessage) {
    const Result<GatewayConfig, Failure> config = ParseGatewayConfig(GetParam().text, QStringLiteral("hostile.toml"));
    if (GetParam().message.empty()) {
        EXPECT_TRUE(config) << config.error().text;
        return;
    }
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind, FailureKind::Usage);
    EXPECT_EQ(config.error().text, "hostile.toml" + GetParam().message);
}

const std::string kTooManyDots = ": not a gateway configuration: more than 4096 dots ('.') up to this line; a gateway's "
                                 "configuration needs a few dozen, and keys nested that deep cannot be read: remove "
                                 "some, such as those in comments";

INSTANTIATE_TEST_SUITE_P(
    Files, HostileText,
    ::testing::Values(
        Hostile{"elf_header", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + kValid,
                ": not a gateway configuration: holds NUL bytes: a binary file, not a TOML text"},
        Hostile{"png_header", "\x89PNG\r\n\x1a\n" + kValid, ":1: not a TOML file: Encountered invalid utf-8 sequence"},
        // Each of these reached the unreachable branch of toml++'s Unicode
        // tables: a character from U+00A1-U+0499, U+2C6E-U+3067 or
        // U+FBA6-U+FEFE where toml++ asks whether it is white space.
        Hostile{"arabic_form_in_header", "[li\xef\xba\xbf\nport = 1\n",
                ":1: not a TOML file: Error while parsing table header: expected ']', saw '\xef\xba\xbf'"},
        Hostile{"accent_after_key", kValid + "name \xc3\xa9= \"x\"\n",
                ":5: not a TOML file: Error while parsing key-value pair: expected '=', saw '\xc3\xa9'"},
        Hostile{"chinese_comma_after_key", kValid + "name\xe3\x80\x81= \"x\"\n",
                ":5: not a TOML file: Error while parsing key-value pair: expected '=', saw '\xe3\x80\x81'"},
        Hostile{"quote_inside_a_bare_value", kValid + "name = 1\"\x13-x_\xc9\x9f = 1\"\n",
                ":5: not a TOML file: Error while parsing date: expected 4-digit year, saw '\"'"},
        Hostile{"quote_after_a_dot_in_a_value", kValid + "name = 0@Z\"mq..\'\'\'$\xef\xbb\xaf\n",
                ":5: not a TOML file: Error while parsing value: could not determine value type"},
        Hostile{"quote_after_a_dot_in_an_array", kValid + "x = [\n  1.'\xc3\xa9',\n]\n",
                ":6: not a TOML file: Error while parsing floating-point: expected decimal digit, saw '''"},
        // Not this one: toml++ stops at the \u without digits before it.
        Hostile{"backslash_before_accent_in_a_key", kValid + "\"\"\"\"\\b\\u\\\xcf\xa3\n",
                ":5: not a TOML file: Error while parsing unicode scalar sequence: expected hex digit, saw '\\'"},
        Hostile{"backslash_before_accent_in_a_value", kValid + "name = \"\"\"a\\\xef\xbb\xbe\"\"\"\n",
                ":5: not a TOML file: Error while parsing string: unknown escape sequence '\\\xef\xbb\xbe'"},
        Hostile{"bracket_inside_a_bare_value", kValid + "p = 0dad[['\xef\xba\xbf')\n",
                ":5: not a TOML file: Error while parsing decimal integer: expected digit, saw 'd'"},
        Hostile{"equals_inside_a_bare_value", kValid + "p = 1='\xc3\xa9'\n",
                ":5: not a TOML file: Error while parsing decimal integer: expected digit, saw '='"},
        Hostile{"accent_after_text_ending_in_quotes", kValid + "name = \"\"\"a\"\"\"\" \xc3\xa9\n",
                ":5: not a TOML file: Error while parsing key-value pair: expected a comment or whitespace, saw '\xc3\xa9'"},
        // Not white space after all: the text goes on with it.
        Hostile{"accent_after_continued_text", kValid + "name = \"\"\"a\\\n  \xc2\xa7\"\"\"\n", ""},
        Hostile{"accent_after_an_inline_tables_key", kValid + "t={t={','={\xef\xbb\xb8','\n",
                ":5: not a TOML file: Error while parsing inline table: expected key or closing '}', saw '\xef\xbb\xb8'"},
        Hostile{"quotes_in_an_inline_tables_literal_key", kValid + "t={t={'\"\"\",/=\",'={\xef\xbb\xb8',','{\xef\xbb\xb8'\n",
                ":5: not a TOML file: Error while parsing inline table: expected key or closing '}', saw '\xef\xbb\xb8'"},
        Hostile{"accent_as_an_inline_tables_second_key", kValid + "t = {a = 1, \xc3\xa9 = 2}\n",
                ":5: not a TOML file: Error while parsing inline table: expected key or closing '}', saw '\xc3\xa9'"},
        // Keys nested deeper than toml++'s recursion can walk: refused
        // before it reads them.
        Hostile{"deep_table_header", "[" + Repeated("a.", 100000) + "a]\nx = 1\n", ":1" + kTooManyDots},
        Hostile{"deep_dotted_key", kValid + Repeated("a.", 20000) + "a = 1\n", ":5" + kTooManyDots},
        Hostile{"deep_arrays", kValid + "x = " + Repeated("[", 100000) + Repeated("]", 100000) + "\n",
                ":5: not a TOML file: Error while parsing value: exceeded maximum nested value depth of 256 "
                "(TOML_MAX_NESTED_VALUES)"},
        Hostile{"deep_inline_tables", kValid + "x = " + Repeated("{a=", 100000) + "1" + Repeated("}", 100000) + "\n",
                ":5: not a TOML file: Error while parsing value: exceeded maximum nested value depth of 256 "
                "(TOML_MAX_NESTED_VALUES)"},
        Hostile{"baud_as_a_huge_float", "[line]\nport = \"/dev/ttyUSB0\"\nbaud = 2.2e20\n[[device]]\naddress = 1\n",
                ":3: baud in [line] must be a whole number from 1 to 4000000 (got 2.2e+20)"},
        // A fuzzer's find: toml++'s formatter, once used to show the value,
        // runs into undefined behaviour on this float.
        Hostile{"a_float_in_an_array_where_a_number_belongs", "[line]\nport = \"/dev/ttyUSB0\"\nbaud=[0.070]\n",
                ":3: baud in [line] must be a whole number from 1 to 4000000 (got an array)"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.what); });

// The bound on dots, just inside and just outside: where they are harmless
// (a comment, a name) and where they nest tables as deep as they can.
INSTANTIATE_TEST_SUITE_P(
    DotBound, HostileText,
    ::testing::Values(
        Hostile{"most_dots_in_comments", kValid + "# " + Repeated(".", kMostDotsInAConfig) + "\n", ""},
        Hostile{"one_dot_too_many_in_comments", kValid + "# " + Repeated(".", kMostDotsInAConfig) + "\n\n#.\n",
                ":7" + kTooManyDots},
        Hostile{"most_dots_in_a_name", kValid + "name = \"" + Repeated(".", kMostDotsInAConfig) + "\"\n", ""},
        Hostile{"most_dots_in_a_header", "[[" + Repeated("a.", kMostDotsInAConfig) + "a]]\nb = " +
                                             Repeated("[", 255) + Repeated("]", 255) + "\n",
                ":1: unknown key \"a\" in the file; allowed there: line, device, csv, mqtt, http"},
        Hostile{"one_dot_too_many_in_a_header", "[[" + Repeated("a.", kMostDotsInAConfig) + "a.a]]\n", ":1" + kTooManyDots},
        Hostile{"most_dots_in_a_key", kValid + Repeated("a.", kMostDotsInAConfig) + "a = 1\n",
                ":5: unknown key \"a\" in [[device]]; allowed there: address, name, temperature_offset, humidity_offset"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.what); });

// Text in quotes and comments may be in any language, Chinese punctuation
// (from the range toml++'s tables had a hole in) too; a byte-order mark (as
// editors on Windows write it) may lead the file.
TEST(HostileConfig, CharactersOutsideAsciiInQuotesAndCommentsAreKept) {
    const auto config = ParseGatewayConfig("\xEF\xBB\xBF" + kValid + "name = \"「温室」1号、süd — \\\"façade\\\" #2。\"  # 冷库，façade\n"
                                                    "temperature_offset = 0.5 # a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a.b.c.d.e.f.g\n"
                                                    "[csv]\nfile = '''/var/lib/日志.csv'''\n",
                                           QStringLiteral("ok.toml"));
    ASSERT_TRUE(config) << config.error().text;
    EXPECT_EQ(config->devices[0].name, QStringLiteral("「温室」1号、süd — \"façade\" #2。"));
    EXPECT_EQ(config->csvFile, QStringLiteral("/var/lib/日志.csv"));
}

// Every character of the hole, where toml++ asks its tables about it and
// in quotes: refused by toml++ itself in the one place, kept in the other.
TEST(HostileConfig, EveryCharacterOfTheTablesHoleIsReadAsToml) {
    for (const auto& [first, last] : {std::pair{U'\u00A1', U'\u0499'}, std::pair{U'\u2C6E', U'\u3067'},
                                      std::pair{U'\uFBA6', U'\uFEFE'}}) {
        for (char32_t c = first; c <= last; ++c) {
            if (c == U'\u3000') continue;  // white space, which toml++ knows
            const std::string character = Utf8(c);
            const auto inKey = ParseGatewayConfig(kValid + "name" + character + " = 1\n", QStringLiteral("hole.toml"));
            ASSERT_FALSE(inKey) << std::hex << static_cast<unsigned>(c);
            ASSERT_EQ(inKey.error().text,
                      "hole.toml:5: not a TOML file: Error while parsing key-value pair: expected '=', saw '" + character + "'");
            const auto inName = ParseGatewayConfig(kValid + "name = \"" + character + "\"\n", QStringLiteral("hole.toml"));
            ASSERT_TRUE(inName) << std::hex << static_cast<unsigned>(c) << ": " << inName.error().text;
            ASSERT_EQ(inName->devices[0].name.toStdString(), character);
        }
    }
}

// A file's claimed size is not trusted: /dev/zero has none and never ends.
TEST(HostileConfig, AHugeFileAndAnEndlessDeviceAreReadOnlyUpToTheLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile huge(dir.filePath(QStringLiteral("huge.toml")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, '#');
    for (int i = 0; i < 100; ++i) ASSERT_EQ(huge.write(block), block.size());
    huge.close();

    for (const QString& path : {huge.fileName(), QStringLiteral("/dev/zero")}) {
        const long before = test::RssKiB();  // 0 where /proc has none
        const auto config = ReadGatewayConfig(path);
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().kind, FailureKind::Usage);
        EXPECT_EQ(config.error().text,
                  (path + QStringLiteral(" is larger than 1048576 bytes; it is no gateway configuration")).toStdString());
        const long after = test::RssKiB();
        EXPECT_LT(after - before, 16L << 10) << path.toStdString();  // KiB
    }
}

}  // namespace
}  // namespace qh
