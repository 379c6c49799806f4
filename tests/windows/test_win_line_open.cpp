// Opening a port on the Win32 transport: the kinds of failure the CLI and the
// window word differently (missing, busy).
#include <gtest/gtest.h>

#include <memory>

#include "line/connection.h"
#include "line/serial_line.h"
#include "transport/line_port_factory.h"
#include "tests/windows/win_test_ports.h"

namespace qh {
namespace {

using wintest::MissingPort;
using wintest::SensorBaud;
using wintest::SensorPort;

struct OpenCase {
    const char* name;
    QString port;
    bool heldElsewhere;
    LineError error;
    const char* messagePart;  // what OpenLine's message says
};

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, OpensOrSaysWhy) {
    const OpenCase& c = GetParam();
    if (c.heldElsewhere && wintest::UnderWine()) GTEST_SKIP() << "Wine does not refuse a second opener";
    const Endpoint port = SerialDevice{c.port.toStdString()};
    std::unique_ptr<LinePort> holder = MakeLinePort(port);
    if (c.heldElsewhere) {
        ASSERT_TRUE(holder->Open(port, SensorBaud())) << holder->errorString().toStdString();
    }

    std::unique_ptr<LinePort> line = MakeLinePort(port);
    const auto result = OpenLine(*line, port, SensorBaud(), std::nullopt);
    const bool opened = result.ok();
    const std::string error = opened ? std::string() : result.error().text;
    EXPECT_EQ(opened, c.error == LineError::None) << error;
    EXPECT_EQ(line->lineError(), c.error);
    EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    EXPECT_EQ(line->isOpen(), opened);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenTable,
    ::testing::Values(OpenCase{"SensorPort", SensorPort(), false, LineError::None, ""},
                      OpenCase{"MissingPort", MissingPort(), false, LineError::Missing, "missing (no such device)"},
                      OpenCase{"HeldPort", SensorPort(), true, LineError::Busy, "busy (another program holds it open)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinLine, ClosingFreesThePortForTheNextOpener) {
    const Endpoint port = SerialDevice{SensorPort().toStdString()};
    std::unique_ptr<LinePort> first = MakeLinePort(port);
    ASSERT_TRUE(first->Open(port, SensorBaud())) << first->errorString().toStdString();
    first->close();
    std::unique_ptr<LinePort> second = MakeLinePort(port);
    EXPECT_TRUE(second->Open(port, SensorBaud())) << second->errorString().toStdString();
}

}  // namespace
}  // namespace qh
