// The scan's rate and address lists, and its defaults.

#include <gtest/gtest.h>

#include "line/address_list.h"
#include "options/scan_options.h"
#include "scan/scan_plan.h"

namespace qh {
namespace {

std::string Default(std::string_view option) { return OptionNamed(ScanOptions(), option).fallbackText; }

struct BaudCase {
    std::string text;
    std::vector<qint32> bauds;  // empty: refused
};

class Bauds : public ::testing::TestWithParam<BaudCase> {};

TEST_P(Bauds, AreReadInTheOrderGiven) {
    const auto bauds = ParseBaudList(QString::fromStdString(GetParam().text));
    if (GetParam().bauds.empty()) {
        ASSERT_FALSE(bauds.ok());
        EXPECT_TRUE(bauds.error().contains(QStringLiteral("--bauds"))) << bauds.error().toStdString();
    } else {
        ASSERT_TRUE(bauds.ok()) << bauds.error().toStdString();
        EXPECT_EQ(*bauds, GetParam().bauds);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Bauds,
                         ::testing::Values(BaudCase{Default("bauds"), {4800, 9600, 14400, 19200}},
                                           BaudCase{"19200,4800", {19200, 4800}}, BaudCase{"1200", {1200}},
                                           BaudCase{"4000000", {4000000}}, BaudCase{"", {}}, BaudCase{"1199", {}},
                                           BaudCase{"4000001", {}}, BaudCase{"9600,", {}}, BaudCase{"9600,9600", {}},
                                           BaudCase{"+9600", {}}, BaudCase{" 9600", {}}, BaudCase{"9600.0", {}},
                                           BaudCase{"fast", {}}, BaudCase{"99999999999999999999", {}}));

struct AddressCase {
    std::string text;
    std::vector<std::uint8_t> addresses;  // empty: refused
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, AreListsAndRanges) {
    const auto addresses =
        ParseAddressList(QString::fromStdString(GetParam().text), QStringLiteral("--addresses"), kHighestDeviceAddress);
    if (GetParam().addresses.empty()) {
        ASSERT_FALSE(addresses.ok());
        EXPECT_TRUE(addresses.error().contains(QStringLiteral("--addresses"))) << addresses.error().toStdString();
    } else {
        ASSERT_TRUE(addresses.ok()) << addresses.error().toStdString();
        EXPECT_EQ(*addresses, GetParam().addresses);
    }
}

std::vector<std::uint8_t> OneTo249() {
    std::vector<std::uint8_t> all;
    for (int a = 1; a <= 249; ++a) all.push_back(static_cast<std::uint8_t>(a));
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, Addresses,
                         ::testing::Values(AddressCase{Default("addresses"), OneTo249()}, AddressCase{"7", {7}},
                                           AddressCase{"9,1,5", {9, 1, 5}}, AddressCase{"1,5,10-13", {1, 5, 10, 11, 12, 13}},
                                           AddressCase{"20-20", {20}}, AddressCase{"249,1", {249, 1}},
                                           AddressCase{"0", {}}, AddressCase{"250", {}}, AddressCase{"5-3", {}},
                                           AddressCase{"1-2-3", {}}, AddressCase{"1,,2", {}}, AddressCase{"-5", {}},
                                           AddressCase{"5-", {}}, AddressCase{"1-10,5", {}}, AddressCase{"", {}},
                                           AddressCase{"x", {}}, AddressCase{"1;2", {}}));

}  // namespace
}  // namespace qh
