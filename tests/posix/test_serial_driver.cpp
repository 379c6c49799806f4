// What a serial port's driver is asked (RS-485 mode, low latency) on a
// pseudo-terminal, which has neither, and a USB adapter's latency timer read
// from a sysfs tree made in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "posix/serial_driver.h"
#include "posix/terminal_line.h"

namespace qh {
namespace {

constexpr const char* kNoRs485OnAPty =
    "the driver offers no RS-485 mode (Inappropriate ioctl for device); wire the adapter's own direction control, "
    "or leave out --rs485";

// A pseudo-terminal pair: the master kept by the test, the slave as a port.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    const std::string& Slave() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

TEST(SerialDriver, APseudoTerminalHasNoRs485ModeAndSaysSo) {
    const Pty pty;
    ASSERT_FALSE(pty.Slave().empty());
    const int fd = ::open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    const Result<DriverSetUp, std::string> plain = SetUpDriver(fd, false);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->lowLatency) << "a pseudo-terminal has no serial driver flags";

    const Result<DriverSetUp, std::string> rs485 = SetUpDriver(fd, true);
    ASSERT_FALSE(rs485);
    EXPECT_EQ(rs485.error(), kNoRs485OnAPty);

    // Asked without a change, by descriptor and by path.
    const Result<Rs485Mode, std::string> mode = Rs485ModeOf(fd);
    ASSERT_FALSE(mode);
    EXPECT_EQ(mode.error(), kNoRs485OnAPty);
    ::close(fd);
    const Result<Rs485Mode, std::string> byPath = Rs485ModeOfDevice(pty.Slave());
    ASSERT_FALSE(byPath);
    EXPECT_EQ(byPath.error(), kNoRs485OnAPty);
    const Result<Rs485Mode, std::string> missing = Rs485ModeOfDevice("/dev/qh-no-such-tty");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot open /dev/qh-no-such-tty: No such file or directory");
}

TEST(SerialDriver, ATerminalLineRefusedRs485ModeIsLetGoAndOpensWithoutIt) {
    const Pty pty;
    ASSERT_FALSE(pty.Slave().empty());
    TerminalLine line;
    EXPECT_FALSE(line.Open(pty.Slave(), 9600, true));
    EXPECT_EQ(line.Refusal(), kNoRs485OnAPty);
    EXPECT_EQ(line.Fd(), -1);
    // Neither the descriptor nor its exclusive hold was kept.
    TerminalLine again;
    ASSERT_TRUE(again.Open(pty.Slave(), 9600));
    EXPECT_EQ(again.Refusal(), "");
    EXPECT_FALSE(again.LowLatency());
    // A rate the terminal interface does not name is no refusal of the driver's.
    EXPECT_FALSE(line.Open(pty.Slave(), 12345, true));
    EXPECT_EQ(line.Refusal(), "");
}

class LatencyTimer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString At(const QString& rest) const { return QDir(dir_.path()).filePath(rest); }
    void Write(const QString& rest, const QByteArray& text) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(At(rest)).path()));
        QFile file(At(rest));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void Link(const QString& rest, const QString& target) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(At(rest)).path()));
        ASSERT_TRUE(QFile::link(target, At(rest)));
    }
    QTemporaryDir dir_;
};

TEST_F(LatencyTimer, IsReadFromSysfsByTheDevicesOwnName) {
    Write("sys/class/tty/ttyUSB0/device/latency_timer", "16\n");
    Write("sys/bus/usb-serial/devices/ttyUSB1/latency_timer", "1\n");  // only where usb-serial lists it
    // As the kernel lays it out: the class entry's device is the usb-serial one.
    Write("sys/bus/usb-serial/devices/ttyUSB2/latency_timer", "2\n");
    Link("sys/class/tty/ttyUSB2/device", "../../../bus/usb-serial/devices/ttyUSB2");
    Write("sys/class/tty/ttyUSB3/device/latency_timer", "oops\n");
    Write("sys/bus/usb-serial/devices/ttyUSB3/latency_timer", "3\n");
    Write("sys/class/tty/ttyUSB4/device/latency_timer", "256\n");
    Write("sys/class/tty/ttyUSB5/device/latency_timer", "");
    Write("sys/class/tty/ttyUSB6/device/latency_timer", "255");
    Write("sys/class/tty/ttyUSB7/device/latency_timer", "-1\n");
    Write("sys/class/tty/ttyUSB8/device/latency_timer", "1000000000000000\n");
    Write("sys/class/tty/ttyS0/device/type", "4\n");  // a UART: no timer
    Write("sys/class/tty/ttyACM0/device/latency_timer", "16\n\n");
    // The device behind a stable name or a ports/COMn link.
    Write("dev/ttyUSB0", "");
    Link("dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", At("dev/ttyUSB0"));
    Link("ports/COM3", At("dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"));

    const struct {
        QString device;
        std::optional<int> ms;
    } cases[] = {
        {"/dev/ttyUSB0", 16},
        {"/dev/ttyUSB1", 1},
        {"/dev/ttyUSB2", 2},
        {"/dev/ttyUSB3", 3},  // an unreadable value at one place, the other's
        {"/dev/ttyUSB4", std::nullopt},
        {"/dev/ttyUSB5", std::nullopt},
        {"/dev/ttyUSB6", 255},
        {"/dev/ttyUSB7", std::nullopt},
        {"/dev/ttyUSB8", std::nullopt},
        {"/dev/ttyUSB9", std::nullopt},  // not plugged in
        {"/dev/ttyS0", std::nullopt},
        {"/dev/ttyACM0", std::nullopt},
        {At("dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"), 16},
        {At("ports/COM3"), 16},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"ttyUSB0", 16},
    };
    const std::string root = At("sys").toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(LatencyTimerMs(c.device.toStdString(), root), c.ms) << c.device.toStdString();
    EXPECT_EQ(LatencyTimerMs("/dev/ttyUSB0", At("elsewhere").toStdString()), std::nullopt);
}

}  // namespace
}  // namespace qh
