#include <gtest/gtest.h>

#include "hex_bytes.h"
#include "sim/request_extractor.h"

namespace qh::sim::test {
namespace {

constexpr const char* kQuery = "01 03 00 00 00 02 C4 0B";
constexpr const char* kReadAddress = "FA 25 02 00 00 01 99 FE";

struct StreamCase {
    const char* what;
    std::vector<std::string> pieces;  // fed one after the other
    std::vector<std::string> frames;  // frames expected after the last piece
    std::size_t skipped;
    std::size_t leftOver;
};

std::string Cat(std::initializer_list<std::string> parts) {
    std::string all;
    for (const auto& p : parts) all += p + " ";
    return all;
}

class StreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamCases, FindsEveryValidFrame) {
    RequestExtractor extractor;
    std::vector<std::string> frames;
    for (const std::string& piece : GetParam().pieces) {
        extractor.Feed(Bytes(piece));
        while (const auto frame = extractor.Next()) {
            frames.push_back(Hex(*frame));
        }
    }
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(extractor.Skipped(), GetParam().skipped);
    EXPECT_EQ(extractor.Buffered(), GetParam().leftOver);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamCases,
    ::testing::Values(
        StreamCase{"whole", {kQuery}, {kQuery}, 0, 0},
        StreamCase{"split", {"01", "03 00 00", "00 02 C4", "0B"}, {kQuery}, 0, 0},
        StreamCase{"incomplete", {"01 03 00 00 00 02 C4"}, {}, 0, 7},
        StreamCase{"garbage first", {Cat({"FF 00 13", kQuery})}, {kQuery}, 3, 0},
        StreamCase{"torn frame first", {"01 03 00 00 00", kQuery}, {kQuery}, 5, 0},
        StreamCase{"two at once", {Cat({kQuery, kReadAddress})}, {kQuery, kReadAddress}, 0, 0},
        StreamCase{"bad CRC then good", {"01 03 00 00 00 02 C4 0C", kReadAddress}, {kReadAddress}, 8, 0},
        StreamCase{"long zero run first", {std::string(300 * 3, '0'), kQuery}, {kQuery}, 450, 0},
        StreamCase{"trailing bytes wait", {Cat({kQuery, "FA 25 02"})}, {kQuery}, 0, 3},
        StreamCase{"bad CRC slides one byte", {"01 03 00 00 00 02 C4 0C"}, {}, 1, 7}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace qh::sim::test
