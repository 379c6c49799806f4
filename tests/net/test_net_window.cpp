// The window with COM3 mapped to a remote line (ser2net in front of the
// simulated sensor): the same control, events and messages as a local port.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/list_box.h"
#include "faults/fault_support.h"
#include "serial/comm_control.h"
#include "ports/port_links.h"
#include "tests/net/modbus_tcp_server.h"
#include "tests/net/ser2net_process.h"
#include "tests/sim/sim_process.h"

namespace qh::test {
namespace {

class RemoteCom3 : public FaultTest {
protected:
    // COM3 -> url, as `qh7421d-cli ports map COM3 URL` leaves it; then the start-up.
    void OpenOn(const QString& url) {
        ASSERT_TRUE(LinkPort(3, url, ProgramDir()).ok());
        MakeWindow();
        StartUp();
        EXPECT_EQ(window->Combo1->itemData(2, Qt::ToolTipRole).toString(), url);
    }

    sim::test::SimProcess sensor;
    Ser2net server;
};

TEST_F(RemoteCom3, AnswersAQueryThenAServerThatGoesAwayGivesThePortMessage) {
    std::string simError;
    ASSERT_TRUE(sensor.Start({"--fixed"}, simError)) << simError;
    QString error;
    ASSERT_TRUE(server.Start(QString::fromStdString(sensor.DevicePath()), Ser2net::Accepter::Tcp, error)) << error.toStdString();
    OpenOn(server.Url());
    ASSERT_TRUE(window->MSComm1->PortOpen()) << boxes->Texts().join(" | ").toStdString();

    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) >= 1; }, 20000));
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
    EXPECT_EQ(window->txtValue[1]->text(), "45.00");
    EXPECT_EQ(Lamp(), window->imgConnected);
    EXPECT_TRUE(boxes->shown.empty());

    server.Stop();
    // The loss is one failure event and the port's message, with the loop running all along.
    ASSERT_TRUE(WaitFor([&] { return FailureEvents() == 1; }, 20000));
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return !boxes->shown.empty(); }, 20000));
    EXPECT_TRUE(boxes->Texts().contains(kPortClosedMessage)) << boxes->Texts().join(" | ").toStdString();
    EXPECT_FALSE(window->MSComm1->PortOpen());
    EXPECT_EQ(Lamp(), window->imgNotConnected);
}

// Behind a Modbus TCP gateway the window's own frames, read-outs and hex
// boxes are those of a serial line: the gateway's framing stays out of sight.
TEST_F(RemoteCom3, AModbusTcpGatewaysUnitIsQueriedAsOnASerialLine) {
    if (!ModbusTcpServer::Available()) GTEST_SKIP() << "Debian's python3-pymodbus is not installed";
    ModbusTcpServer gateway;
    QString error;
    ASSERT_TRUE(gateway.Start({1}, error)) << error.toStdString();
    OpenOn(gateway.Url());
    ASSERT_TRUE(window->MSComm1->PortOpen()) << boxes->Texts().join(" | ").toStdString();
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) >= 1; }, 20000));
    EXPECT_EQ(window->txtValue[0]->text(), "25.10");
    EXPECT_EQ(window->txtValue[1]->text(), "40.10");
    EXPECT_EQ(Lamp(), window->imgConnected);
    EXPECT_TRUE(boxes->shown.empty()) << boxes->Texts().join(" | ").toStdString();
    // The request and the reply as a serial line carries them: address, PDU, CRC.
    EXPECT_EQ(window->txtCommand->text(), QStringLiteral("01 03 00 00 00 02 C4 0B "));
    EXPECT_EQ(window->txtState->toPlainText(), QStringLiteral(" 01 03 04 09 CE 0F AA 1D DF"));
}

TEST_F(RemoteCom3, AnUnreachableHostIsThePortErrorWithoutFreezingTheWindow) {
    OpenOn(QStringLiteral("tcp://127.0.0.1:%1").arg(ClosedPort()));
    // Opening returns at once; the refusal comes from the event loop.
    ASSERT_TRUE(WaitFor([&] { return FailureEvents() == 1; }, 20000));
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return !boxes->shown.empty(); }, 20000));
    EXPECT_TRUE(boxes->Texts().contains(kPortClosedMessage)) << boxes->Texts().join(" | ").toStdString();
    EXPECT_FALSE(window->MSComm1->PortOpen());
}

}  // namespace
}  // namespace qh::test
