// The window behind a 2-wire adapter that sends each request back before the
// reply (the simulator's --echo), on a port mapped with --echo: its line
// takes the echo off, so the counts, read-outs and hex box are the reply's.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/list_box.h"
#include "faults/fault_support.h"
#include "ports/port_links.h"
#include "serial/comm_control.h"

namespace qh::test {
namespace {

const QString kQueryText = QStringLiteral("01 03 00 00 00 02 C4 0B ");
const QString kReplyText = QStringLiteral(" 01 03 04 09 E2 11 94 54 66");

class EchoingAdapter : public FaultTest {
protected:
    // The simulator, echoing, behind ports/COMn mapped with --echo.
    void StartSensorOn(int port) {
        const QString link = QDir(ProgramDir()).filePath("sensor");
        ASSERT_TRUE(sim.Start(link, {"--echo"}));
        ASSERT_TRUE(LinkPort(port, link, ProgramDir(), PortMarks{.echo = true}).ok());
    }
    // One query answered: the read-outs and the boxes show the reply alone.
    void ExpectQueryAnswered(int receives) {
        window->comDoOnce->click();
        ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) >= receives; }, 20000));
        RunEventLoopFor(100);
        EXPECT_EQ(EventsOf(CommEvents::Receive), receives) << "one receive event a reply";
        EXPECT_EQ(window->txtValue[0]->text(), "25.30");
        EXPECT_EQ(window->txtValue[1]->text(), "45.00");
        EXPECT_EQ(window->txtCommand->text(), kQueryText);
        EXPECT_EQ(window->txtState->toPlainText(), kReplyText);
        EXPECT_EQ(Lamp(), window->imgConnected);
        EXPECT_TRUE(boxes->shown.empty()) << boxes->Texts().join(" | ").toStdString();
    }
};

TEST_F(EchoingAdapter, APortMappedWithEchoReadsTheReplyAlone) {
    StartSensorOn(3);
    MakeWindow();
    StartUp();
    ASSERT_TRUE(window->MSComm1->PortOpen()) << boxes->Texts().join(" | ").toStdString();
    ExpectQueryAnswered(1);
    ExpectQueryAnswered(2);  // and again: each request's echo is taken off
}

// A serial port the window opened before without the mark: the port chosen
// next, of the same kind but marked, gets a line of its own that takes the
// echo off.
TEST_F(EchoingAdapter, ChoosingAMarkedPortAfterAnUnmarkedOneTakesTheEchoOff) {
    PtyDevice plain;
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(LinkPort3(plain.slavePath()));
    StartSensorOn(4);
    MakeWindow();
    StartUp();
    ASSERT_TRUE(window->MSComm1->PortOpen());
    window->Combo1->SelectIndex(3);  // COM4, as a user's click
    ASSERT_EQ(window->MSComm1->CommPort(), 4);
    ASSERT_TRUE(window->MSComm1->PortOpen()) << boxes->Texts().join(" | ").toStdString();
    ExpectQueryAnswered(1);
}

}  // namespace
}  // namespace qh::test
