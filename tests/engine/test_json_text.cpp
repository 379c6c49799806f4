// JSON strings and numbers: what must be escaped is, in the form QJsonDocument
// writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/json_text.h"

namespace qh {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"/dev/ttyUSB0", R"("/dev/ttyUSB0")"},
        {"tcp://[::1]:4001", R"("tcp://[::1]:4001")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(C:\ports\COM3)", R"("C:\\ports\\COM3")"},
        {"a\tb\nc\rd\be\ff", R"("a\tb\nc\rd\be\ff")"},
        {"\x01\x1f\x1b", R"("\u0001\u001f\u001b")"},
        {"nul\0here"s, R"("nul\u0000here")"},
        {"\x7f", "\"\x7f\""},  // JSON lets DEL stand as it is
        {"Gerät °C", R"("Gerät °C")"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonString, LeavesNoControlCharacterBare) {
    for (int byte = 0; byte < 0x20; ++byte) {
        const std::string json = JsonString(std::string(1, static_cast<char>(byte)));
        for (const char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << byte;
        EXPECT_EQ(json[1], '\\') << byte;
    }
}

TEST(JsonNumber, IsTheShortestTextThatReadsBackAndNullWhereJsonHasNone) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {21.5, "21.5"},
        {-3.2, "-3.2"},
        {25.0, "25"},
        {600000.0, "600000"},  // a whole number as an integer, not "6e+05"
        {-0.0, "0"},
        {0.1, "0.1"},
        {0.0001, "1e-04"},  // Qt's most compact form, not "0.0001"
        {0.000123, "0.000123"},
        {1e-05, "1e-05"},
        {123456789.5, "123456789.5"},
        {9007199254740991.0, "9007199254740991"},
        {1e16, "1e+16"},
        {12345678901234568.0, "12345678901234568"},
        {85885840000000016.0, "85885840000000020"},  // shortest digits, then zeros
        {-270400000000000032.0, "-270400000000000030"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonNumber(c.value), c.json) << c.json;
}

}  // namespace
}  // namespace qh
