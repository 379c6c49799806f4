// Files that are no configuration, given as one: binary bytes, characters
// the TOML reader must not meet, keys nested thousands deep, a 100 MB file
// and an endless device all end with a message naming the file, in bounded
// memory.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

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

struct Hostile {
    const char* what;
    std::string text;
    const char* message;  // what the message holds after "hostile.toml"
};

void PrintTo(const Hostile& file, std::ostream* out) { *out << file.what; }

class HostileText : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileText, EndsWithAClearMessage) {
    QString error;
    EXPECT_FALSE(ParseGatewayConfig(GetParam().text, QStringLiteral("hostile.toml"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("hostile.toml"))) << error.toStdString();
    EXPECT_NE(error.toStdString().find(GetParam().message), std::string::npos) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileText,
    ::testing::Values(
        Hostile{"elf_header", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + kValid,
                ": not a gateway configuration: holds NUL bytes: a binary file"},
        Hostile{"png_header", "\x89PNG\r\n\x1a\n" + kValid, ":1: not a gateway configuration: a character outside ASCII"},
        // U+FEBF where the reader looks for white space: its Unicode tables
        // have no branch for it.
        Hostile{"arabic_form_in_header", "[li\xef\xba\xbf\nport = 1\n", ":1: not a gateway configuration: a character outside ASCII"},
        Hostile{"accent_after_key", kValid + "name \xc3\xa9= \"x\"\n", ":5: not a gateway configuration: a character outside ASCII"},
        // A quote inside a bare value opens no text: the reader asks its
        // tables about every character up to the value's end.
        Hostile{"quote_inside_a_bare_value", kValid + "name = 1\"\x13-x_\xc9\x9f = 1\"\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"quote_after_a_dot_in_a_value", kValid + "name = 0@Z\"mq..\'\'\'$\xef\xbb\xaf\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"quote_after_a_dot_in_an_array", kValid + "x = [\n  1.'\xc3\xa9',\n]\n",
                ":6: not a gateway configuration: a character outside ASCII"},
        // The reader asks its tables about what follows a backslash in a
        // text over lines, even where a key stands.
        Hostile{"backslash_before_accent_in_a_key", kValid + "\"\"\"\"\\b\\u\\\xcf\xa3\n",
                ":5: not a gateway configuration: a backslash before a character outside ASCII"},
        Hostile{"backslash_before_accent_in_a_value", kValid + "name = \"\"\"a\\\xef\xbb\xbe\"\"\"\n",
                ":5: not a gateway configuration: a backslash before a character outside ASCII"},
        Hostile{"bracket_inside_a_bare_value", kValid + "p = 0dad[['\xef\xba\xbf')\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"equals_inside_a_bare_value", kValid + "p = 1='\xc3\xa9'\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"accent_after_text_ending_in_quotes", kValid + "name = \"\"\"a\"\"\"\" \xc3\xa9\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"accent_after_continued_text", kValid + "name = \"\"\"a\\\n  \xc2\xa7\"\"\"\n",
                ":6: not a gateway configuration: a text continued after a backslash"},
        Hostile{"baud_as_a_huge_float", "[line]\nport = \"/dev/ttyUSB0\"\nbaud = 2.2e20\n[[device]]\naddress = 1\n",
                ":3: baud in [line] must be a whole number from 1 to 4000000"},
        Hostile{"deep_table_header", "[" + Repeated("a.", 100000) + "a]\nx = 1\n",
                ":1: not a gateway configuration: keys nested deeper than 32 levels"},
        Hostile{"deep_dotted_key", kValid + Repeated("a.", 40) + "a = 1\n",
                ":5: not a gateway configuration: keys nested deeper than 32 levels"},
        Hostile{"deep_arrays", kValid + "x = " + Repeated("[", 100000) + Repeated("]", 100000) + "\n",
                ":5: not a TOML file: Error while parsing value: exceeded maximum nested value depth of 256"},
        // A fuzzer's find: the '=' of an inline table's key was taken for part
        // of a bare value, and the quotes after it turned inside out.
        Hostile{"accent_after_an_inline_tables_key", kValid + "t={t={','={\xef\xbb\xb8','\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"quotes_in_an_inline_tables_literal_key", kValid + "t={t={'\"\"\",/=\",'={\xef\xbb\xb8',','{\xef\xbb\xb8'\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        Hostile{"accent_as_an_inline_tables_second_key", kValid + "t = {a = 1, \xc3\xa9 = 2}\n",
                ":5: not a gateway configuration: a character outside ASCII"},
        // A fuzzer's find: toml++'s formatter, once used to show the value,
        // runs into undefined behaviour on this float.
        Hostile{"a_float_in_an_array_where_a_number_belongs", "[line]\nport = \"/dev/ttyUSB0\"\nbaud=[0.070]\n",
                ":3: baud in [line] must be a whole number from 1 to 4000000 (got an array)"},
        Hostile{"deep_inline_tables", kValid + "x = " + Repeated("{a=", 100000) + "1" + Repeated("}", 100000) + "\n",
                ":5: not a TOML file: Error while parsing value: exceeded maximum nested value depth of 256"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.what); });

// Text in quotes and comments may be in any language; a byte-order mark
// (as editors on Windows write it) may lead the file.
TEST(HostileConfig, CharactersOutsideAsciiInQuotesAndCommentsAreKept) {
    QString error;
    const auto config = ParseGatewayConfig("\xEF\xBB\xBF" + kValid + "name = \"温室 1 — \\\"süd\\\" #2\"  # 冷库, façade\n"
                                                    "temperature_offset = 0.5 # a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a.b.c.d.e.f.g\n"
                                                    "[csv]\nfile = '''/var/lib/日志.csv'''\n",
                                           QStringLiteral("ok.toml"), error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->devices[0].name, QStringLiteral("温室 1 — \"süd\" #2"));
    EXPECT_EQ(config->csvFile, QStringLiteral("/var/lib/日志.csv"));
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
        QString error;
        EXPECT_FALSE(ReadGatewayConfig(path, error));
        EXPECT_EQ(error, path + QStringLiteral(" is larger than 1048576 bytes; it is no gateway configuration"));
        const long after = test::RssKiB();
        EXPECT_LT(after - before, 16L << 10) << path.toStdString();  // KiB
    }
}

}  // namespace
}  // namespace qh
