// The port is held by another program when the tool opens it.
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <memory>

#include "app/list_box.h"
#include "faults/fault_support.h"
#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"

namespace qh::test {
namespace {

// Another program holding the port: a plain QSerialPort or a second control.
struct Holder {
    const char* name;
    // A null result means the port could not be taken. Otherwise the port stays held for as long
    // as the returned pointer lives, because a shared_ptr<void> still destroys the object as its
    // real type.
    std::function<std::shared_ptr<void>(const QString& programDir, const QString& link)> hold;
};

const Holder kHolders[] = {
    {"QSerialPort",
     [](const QString&, const QString& link) -> std::shared_ptr<void> {
         auto port = std::make_shared<QSerialPort>(link);
         return port->open(QIODevice::ReadWrite) ? port : nullptr;
     }},
    {"second control",
     [](const QString& programDir, const QString&) -> std::shared_ptr<void> {
         auto control = std::make_shared<SerialCommControl>(programDir);
         // This holder ignores the link and reaches the port by number through the program folder.
         // The && chain opens the port only after the number and the settings were accepted.
         const bool held = control->SetCommPort(3) && control->SetSettings("9600,N,8,1") && control->SetPortOpen(true);
         return held ? control : nullptr;
     }},
};

class PortHeld : public FaultTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(PortHeld, OpenFailsQuietlyAndTheNextQueryReportsTheClosedPort) {
    ASSERT_TRUE(sim.Start(Port3Link()));
    std::shared_ptr<void> holder = GetParam().hold(ProgramDir(), Port3Link());
    // With a free port the window would simply open it and the checks below would fail for the
    // wrong reason.
    ASSERT_TRUE(holder) << "could not take the port first";

    MakeWindow();
    StartUp();
    EXPECT_TRUE(boxes->shown.empty());
    // PortReady still says true while PortOpen() says false: at start-up the failure stays silent,
    // and the click below is what brings it to light.
    EXPECT_TRUE(window->PortReady);
    EXPECT_FALSE(window->MSComm1->PortOpen());

    window->comDoOnce->click();
    EXPECT_EQ(boxes->Texts(), QStringList{kPortClosedMessage});
    EXPECT_EQ(Lamp(), window->imgNotConnected);
    EXPECT_FALSE(window->PortReady);
    RunEventLoopFor(200);
    EXPECT_TRUE(events.empty());  // nothing was sent, so nothing comes back

    // Once the other program lets go, picking the port again works.
    holder.reset();
    // The list counts from 0, so index 2 is COM3.
    window->Combo1->SelectIndex(2);
    ASSERT_TRUE(window->MSComm1->PortOpen());
    window->comDoOnce->click();
    // The reply comes in through the event loop, so the test waits for the second value; the first
    // must be there by then.
    ASSERT_TRUE(WaitFor([&] { return window->txtValue[1]->text() == "45.00"; }));
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
    // Still the one message from the failed query: reopening and querying added none.
    EXPECT_EQ(boxes->shown.size(), 1u);
}

TEST_P(PortHeld, SavingStillWritesCommSetAndTheNextQueryReportsTheClosedPort) {
    ASSERT_TRUE(sim.Start(Port3Link()));
    std::shared_ptr<void> holder = GetParam().hold(ProgramDir(), Port3Link());
    ASSERT_TRUE(holder);
    MakeWindow();
    StartUp();

    window->Combo2->setCurrentIndex(3);  // 19200
    window->cmdCom->click();
    EXPECT_EQ(boxes->Texts(), QStringList{QStringLiteral("串口设置保存成功")});
    EXPECT_FALSE(window->MSComm1->PortOpen());
    // Saving reports on the file alone, so the closed port goes unmentioned until the next query.
    EXPECT_TRUE(window->PortReady);
    QFile saved(QDir(ProgramDir()).filePath("comm.set"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("3,19200\r\n"));

    window->comDoOnce->click();
    EXPECT_EQ(boxes->Texts().last(), kPortClosedMessage);
    EXPECT_FALSE(window->PortReady);
}

// Test names cannot hold spaces, so "second control" needs its own spelling. A third holder would
// also get "SecondControl", and GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Holders, PortHeld, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return info.index == 0 ? "QSerialPort" : "SecondControl"; });

}  // namespace
}  // namespace qh::test
