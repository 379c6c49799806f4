// Replies with a bad CRC, from another address, and exception replies: all
// bytes, decoded by position like any reply, and only once the receive
// threshold is reached.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "faults/fault_support.h"
#include "serial/comm_control.h"

namespace qh::test {
namespace {

enum class Request { Measure2, Measure1, ReadAddress };

struct OddReply {
    const char* name;
    Request request;
    const char* reply;  // hex, as the device sends it
    const char* more;   // hex, sent after a pause with no event ("" : none)
    bool event;         // whether a receive event comes
    const char* value0; // read-outs afterwards ("?" : unchanged)
    const char* value1;
    int errCountUp;
    const char* address;  // first byte of an address reply; "": address boxes unchanged
};

const OddReply kReplies[] = {
    {"BadCrc", Request::Measure2, "010304 09E2 1194 0000", "", true, "25.30", "45.00", 1, ""},
    {"OtherAddress", Request::Measure2, "070304 09E2 1194 5466", "", true, "25.30", "45.00", 1, ""},
    {"BadCrcInvalidRegisters", Request::Measure2, "010304 FFFF FFFF 1234", "", true, "0", "0", 3, ""},
    // 01 83 02 C0 F1 is 5 bytes: a 2-register query waits for 9, a
    // 1-register query for 7, an address request for 6.
    {"ExceptionShortOfTwoRegisters", Request::Measure2, "018302C0F1", "", false, "?", "?", 0, ""},
    {"ExceptionShortOfOneRegister", Request::Measure1, "018302C0F1", "", false, "?", "?", 0, ""},
    {"ExceptionShortOfAddressReply", Request::ReadAddress, "01A502C0F1", "", false, "?", "?", 0, ""},
    // More bytes after it make up the length: C0 F1 is then a negative register.
    // Likewise an address reply in two pieces.
    {"ExceptionThenFourBytes", Request::Measure2, "018302C0F1", "0000 FFFF", true, "-161.43", "0.00", 1, ""},
    {"ExceptionThenTwoBytes", Request::Measure1, "018302C0F1", "1234", true, "-161.43", "?", 1, ""},
    {"AddressReplyBadCrcOtherDevice", Request::ReadAddress, "0925020000", "00", true, "?", "?", 1, "9"},
};

class OddReplies : public FaultTest, public ::testing::WithParamInterface<OddReply> {};

TEST_P(OddReplies, AreHandledByPositionOnceTheThresholdIsReached) {
    const OddReply& c = GetParam();
    PtyDevice device;
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(LinkPort3(device.slavePath()));
    MakeWindow();
    StartUp();
    ASSERT_TRUE(window->MSComm1->PortOpen());
    for (QLineEdit* box : window->txtValue) box->setText(QStringLiteral("?"));
    window->txtSetID[0]->setText(QStringLiteral("?"));
    window->txtStationID->setText(QStringLiteral("1"));
    window->txtDataLength->setText(c.request == Request::Measure1 ? "1" : "2");

    if (c.request == Request::ReadAddress) {
        window->cmdReadAdd->click();
    } else {
        window->comDoOnce->click();
    }
    ASSERT_EQ(device.Read(8, 5000).size(), 8);
    QLabel* lampAfterSend = Lamp();
    const int errCount = window->ErrCount;

    const QByteArray reply = QByteArray::fromHex(c.reply) + QByteArray::fromHex(c.more);
    ASSERT_TRUE(device.Write(QByteArray::fromHex(c.reply)));
    if (*c.more) {
        RunEventLoopFor(200);
        EXPECT_TRUE(events.empty()) << "event before the threshold was reached";
        ASSERT_TRUE(device.Write(QByteArray::fromHex(c.more)));
    }
    if (c.event) {
        ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) == 1; }));
        EXPECT_EQ(window->txtState->toPlainText().toLatin1(), " " + reply.toHex(' ').toUpper());
        EXPECT_EQ(Lamp(), window->imgConnected);
    } else {
        RunEventLoopFor(300);
        EXPECT_TRUE(window->txtState->toPlainText().isEmpty());
        EXPECT_EQ(Lamp(), lampAfterSend);
        EXPECT_EQ(window->MSComm1->InBufferCount(), reply.size());  // waiting for the rest
    }
    EXPECT_EQ(events.size(), c.event ? 1u : 0u);
    EXPECT_EQ(window->txtValue[0]->text(), c.value0);
    EXPECT_EQ(window->txtValue[1]->text(), c.value1);
    EXPECT_EQ(window->ErrCount, errCount + c.errCountUp);
    EXPECT_EQ(window->txtSetID[0]->text(), *c.address ? c.address : "?");
    EXPECT_EQ(window->txtStationID->text(), *c.address ? c.address : "1");
    EXPECT_TRUE(boxes->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, OddReplies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// The same through the simulated sensor's own faults.
using SimulatedOddReplies = FaultTest;

TEST_F(SimulatedOddReplies, EveryReplyWithACorruptCrcIsDecodedAndShown) {
    ASSERT_TRUE(sim.Start(Port3Link(), {"--bad-crc", "1"}));
    MakeWindow();
    StartUp();
    for (int i = 1; i <= 3; ++i) {
        for (QLineEdit* box : window->txtValue) box->setText(QStringLiteral("?"));
        const int errCount = window->ErrCount;
        window->comDoOnce->click();
        ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) == i; }));
        EXPECT_TRUE(window->txtState->toPlainText().startsWith(" 01 03 04 09 E2 11 94"));
        EXPECT_NE(window->txtState->toPlainText(), " 01 03 04 09 E2 11 94 54 66");  // the CRC is off
        EXPECT_EQ(window->txtValue[0]->text(), "25.30");
        EXPECT_EQ(window->txtValue[1]->text(), "45.00");
        EXPECT_EQ(window->ErrCount, errCount + 1);
    }
}

TEST_F(SimulatedOddReplies, AnExceptionReplyRaisesNoEventUntilMoreBytesMakeUpTheLength) {
    // Registers from 5 on do not exist: the sensor answers exception 02.
    ASSERT_TRUE(sim.Start(Port3Link()));
    MakeWindow();
    StartUp();
    window->txtStartID->setText(QStringLiteral("5"));
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return window->MSComm1->InBufferCount() == 5; }));
    RunEventLoopFor(300);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Lamp(), window->ImgYellow);
}

TEST_F(SimulatedOddReplies, AnExceptionReplyWithNoiseAfterItIsDecodedByPosition) {
    ASSERT_TRUE(sim.Start(Port3Link(), {"--noise", "4", "--seed", "1"}));
    MakeWindow();
    StartUp();
    window->txtStartID->setText(QStringLiteral("5"));  // first slot 0 all the same
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) == 1; }));
    const QString shown = window->txtState->toPlainText();
    EXPECT_TRUE(shown.startsWith(" 01 83 02 C0 F1")) << shown.toStdString();
    EXPECT_EQ(shown.size(), 27);
    EXPECT_EQ(window->txtValue[0]->text(), "-161.43");
    EXPECT_EQ(Lamp(), window->imgConnected);
}

TEST_F(SimulatedOddReplies, ASensorAtAnotherAddressStaysSilent) {
    ASSERT_TRUE(sim.Start(Port3Link(), {"--address", "2"}));
    MakeWindow();
    StartUp();
    window->comDoOnce->click();  // to address 1
    RunEventLoopFor(300);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(window->MSComm1->InBufferCount(), 0);

    window->txtStationID->setText(QStringLiteral("2"));
    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) == 1; }));
    EXPECT_TRUE(window->txtState->toPlainText().startsWith(" 02 03 04 09 E2 11 94"));
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
}

}  // namespace
}  // namespace qh::test
