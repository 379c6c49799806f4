// What a scan prints: the table, the JSON list and the progress line.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "scan/scan_output.h"

namespace qh {
namespace {

const std::vector<FoundSensor> kFound{{1, 9600}, {17, 19200}, {247, 115200}};

TEST(FoundTable, HasOneAlignedRowPerSensor) {
    EXPECT_EQ(FoundTable(kFound).toStdString(),
              "address    baud\n"
              "      1    9600\n"
              "     17   19200\n"
              "    247  115200\n");
}

// A unit behind a Modbus TCP gateway has the gateway's rate, not one of ours.
TEST(FoundTable, AUnitBehindAGatewayHasNoRate) {
    const std::vector<FoundSensor> units{{2, 0}, {5, 0}};
    EXPECT_EQ(FoundTable(units).toStdString(),
              "address    baud\n"
              "      2       -\n"
              "      5       -\n");
    EXPECT_EQ(FoundJson(units).toStdString(), "[{\"address\":2,\"baud\":null},{\"address\":5,\"baud\":null}]\n");
}

TEST(FoundJson, IsAListOfAddressAndBaud) {
    const QJsonDocument document = QJsonDocument::fromJson(FoundJson(kFound).toUtf8());
    ASSERT_TRUE(document.isArray());
    const QJsonArray list = document.array();
    ASSERT_EQ(list.size(), 3);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject sensor = list[i].toObject();
        EXPECT_EQ(sensor.keys(), (QStringList{QStringLiteral("address"), QStringLiteral("baud")}));
        EXPECT_EQ(sensor[QStringLiteral("address")].toInt(), kFound[static_cast<std::size_t>(i)].address);
        EXPECT_EQ(sensor[QStringLiteral("baud")].toInt(), kFound[static_cast<std::size_t>(i)].baud);
    }
    EXPECT_EQ(FoundJson({}).toStdString(), "[]\n");
}

struct ProgressCase {
    ScanProgress progress;
    int width;
    const char* line;
};

class Progress : public ::testing::TestWithParam<ProgressCase> {};

// The bar fills what the text leaves of the width; elapsed over elapsed plus left is filled.
TEST_P(Progress, ShowsRateAddressFoundAndTimeLeft) {
    const QString line = ProgressLine(GetParam().progress, GetParam().width);
    EXPECT_EQ(line.toStdString(), GetParam().line);
    EXPECT_LE(line.size(), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    ::testing::Values(
        ProgressCase{{9600, std::nullopt, 0, 0, 2000}, 79,
                     "[-----------------------------]    9600 baud  read-address  found 0  2.0 s left"},
        ProgressCase{{19200, std::uint8_t{37}, 2, 3000, 1000}, 79,
                     "[######################--------]   19200 baud  address  37  found 2  1.0 s left"},
        ProgressCase{{4800, std::uint8_t{5}, 1, 500, 500}, 60,
                     "[#####------]    4800 baud  address   5  found 1  0.5 s left"},
        ProgressCase{{4800, std::uint8_t{5}, 1, 500, 500}, 20, "[#####-----]    4800"}));

}  // namespace
}  // namespace qh
