// The control without any device: what it accepts and refuses while closed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <gtest/gtest.h>

#include "serial/serial_comm_control.h"

namespace {

using qh::SerialCommControl;

// Each test gets a fresh control on its own temporary folder. The member order matters: dir_ must
// exist before control_ takes its path, and it is removed only after the control is destroyed.
class ClosedControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
    SerialCommControl control_{dir_.path()};
};

TEST_F(ClosedControlTest, StartsClosedWithDefaults)
{
    EXPECT_FALSE(control_.PortOpen());
    EXPECT_EQ(control_.CommPort(), 1);
    EXPECT_EQ(control_.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(control_.RThreshold(), 0);
    EXPECT_EQ(control_.InBufferCount(), 0);
    EXPECT_EQ(control_.OutBufferCount(), 0);
}

TEST_F(ClosedControlTest, AcceptsPortNumbersOneTo255)
{
    // Both ends of the range are tried, and each number is read back.
    for (int port : {1, 2, 16, 20, 255}) {
        EXPECT_TRUE(control_.SetCommPort(port)) << port;
        EXPECT_EQ(control_.CommPort(), port);
    }
}

TEST_F(ClosedControlTest, RefusedPortNumberKeepsThePreviousOne)
{
    // 7 differs from the default of 1, so a refusal that reset the port would show.
    ASSERT_TRUE(control_.SetCommPort(7));
    // 0 and 256 lie just outside the range; the lowest int covers the extreme negative end.
    for (int port : {0, -1, 256, 1000, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(control_.SetCommPort(port)) << port;
        EXPECT_EQ(control_.CommPort(), 7) << port;
        EXPECT_FALSE(control_.errorString().isEmpty()) << port;
    }
}

TEST_F(ClosedControlTest, AcceptedSettingsAreKeptInCanonicalForm)
{
    // Each text is paired with what Settings() must return: the parity letter in upper case and
    // the spaces around fields gone, so " 14400 , N ,8, 1 " reads back as "14400,N,8,1".
    const struct { const char* text; const char* kept; } cases[] = {
        {"9600,N,8,1", "9600,N,8,1"},
        {"4800,N,8,1", "4800,N,8,1"},
        {"19200,n,8,1", "19200,N,8,1"},
        {" 14400 , N ,8, 1 ", "14400,N,8,1"},
        {"115200,N,8,1", "115200,N,8,1"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(control_.SetSettings(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(control_.Settings(), QString::fromLatin1(c.kept)) << c.text;
    }
}

TEST_F(ClosedControlTest, RefusedSettingsKeepThePreviousOnes)
{
    // Not the default 9600, so falling back to the defaults would fail the comparison below.
    ASSERT_TRUE(control_.SetSettings("4800,N,8,1"));
    // Covers malformed numbers, one too big for 32 bits, wrong field counts and a wrong separator.
    // Well-formed settings are refused too when they ask for parity, 7 data bits or more than one
    // stop bit.
    const char* refused[] = {
        "", "abc", "0,N,8,1", "-9600,N,8,1", "+9600,N,8,1", "96x0,N,8,1", "9600.5,N,8,1",
        "99999999999,N,8,1", "9600,E,8,1", "9600,O,8,1", "9600,N,7,1", "9600,N,8,2",
        "9600,N,8,1.5", "9600,N,8", "9600,N,8,1,", "9600", ",N,8,1", "9600;N;8;1",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(control_.SetSettings(QString::fromLatin1(text))) << text;
        EXPECT_EQ(control_.Settings(), QStringLiteral("4800,N,8,1")) << text;
        EXPECT_FALSE(control_.errorString().isEmpty()) << text;
    }
}

TEST_F(ClosedControlTest, PreparationStepsAreAcceptedWhileClosed)
{
    EXPECT_TRUE(control_.SetInputMode(1));
    EXPECT_TRUE(control_.SetInputLen(0));
    EXPECT_TRUE(control_.SetInBufferCount(0));
    EXPECT_TRUE(control_.SetOutBufferCount(0));
    EXPECT_TRUE(control_.SetSThreshold(0));
    // 0 comes after 1 to show that a threshold can be taken back, not just left at its default.
    for (int n : {1, 0, 6, 9}) {
        EXPECT_TRUE(control_.SetRThreshold(n)) << n;
        EXPECT_EQ(control_.RThreshold(), n);
    }
    EXPECT_FALSE(control_.PortOpen());
}

TEST_F(ClosedControlTest, UnsupportedModesAndCountsAreRefused)
{
    // A non-zero start lets the last check tell a kept threshold from one reset to 0.
    ASSERT_TRUE(control_.SetRThreshold(5));
    EXPECT_FALSE(control_.SetInputMode(0));   // text mode
    EXPECT_FALSE(control_.SetInputLen(4));
    EXPECT_FALSE(control_.SetInBufferCount(3));
    EXPECT_FALSE(control_.SetOutBufferCount(3));
    EXPECT_FALSE(control_.SetSThreshold(1));
    EXPECT_FALSE(control_.SetRThreshold(-1));
    EXPECT_EQ(control_.RThreshold(), 5);
}

TEST_F(ClosedControlTest, OutputIsRefusedAndInputIsEmpty)
{
    // The length is given because the request contains zero bytes; without it the array would stop
    // after two bytes.
    EXPECT_FALSE(control_.Output(QByteArray("\x01\x03\x00\x00\x00\x02\xC4\x0B", 8)));
    EXPECT_FALSE(control_.errorString().isEmpty());
    EXPECT_TRUE(control_.Input().isEmpty());
}

TEST_F(ClosedControlTest, OpeningAMissingDeviceFailsAndStaysClosed)
{
    // A dangling link, so the port cannot fall back to a real /dev/ttyS.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("ports"));
    // The folder must exist first, since creating a link does not create its parent. The link's
    // name ties it to port 2, chosen next.
    ASSERT_TRUE(QFile::link(dir_.filePath("no-such-device"), dir_.filePath("ports/COM2")));
    ASSERT_TRUE(control_.SetCommPort(2));

    EXPECT_FALSE(control_.SetPortOpen(true));
    EXPECT_FALSE(control_.PortOpen());
    EXPECT_FALSE(control_.errorString().isEmpty());
    // A failed open must not leave the control half open, so output is still refused.
    EXPECT_FALSE(control_.Output("x"));
    // Still closed, so the port number may change.
    EXPECT_TRUE(control_.SetCommPort(3));
}

TEST_F(ClosedControlTest, ClosingAClosedPortIsHarmless)
{
    // Closing succeeds even when nothing is open, so callers need not check PortOpen() first.
    EXPECT_TRUE(control_.SetPortOpen(false));
    EXPECT_FALSE(control_.PortOpen());
}

}  // namespace
