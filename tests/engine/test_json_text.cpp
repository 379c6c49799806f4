// JSON strings: what must be escaped is, in the form QJsonDocument writes.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qh
