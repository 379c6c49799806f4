// What a port leads to, the stable name of a device, and making or removing
// a port's link, on real pseudo-terminals in temporary folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ports/port_links.h"
#include "ports/port_survey.h"
#include "tests/serial/pty_device.h"

namespace qh::test {
namespace {

class PortFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(pty_.ok());
    }
    QString Settings() const { return dir_.path(); }
    QString Entry(int port) const { return PortEntry(port, Settings()); }
    bool Link(const QString& target, int port) const
    {
        return QDir(Settings()).mkpath("ports") && QFile::link(target, Entry(port));
    }

    QTemporaryDir dir_;
    PtyDevice pty_;
};

TEST(PortName, OnlyCom1ToCom16InAnyCase)
{
    const struct {
        const char* text;
        int port;
    } cases[] = {
        {"COM1", 1},  {"com3", 3},   {"Com16", 16}, {"COM0", 0},   {"COM17", 17},    {"COM03", 3}, {"COM", 0},
        {"3", 0},     {"COM 3", 0},  {" COM3", 0},  {"COM3x", 0},  {"COM-1", 0},    {"", 0},      {"COM99", 99},   {"COM255", 255}, {"COM256", 0},
        {"/dev/ttyS0", 0}, {"ＣＯＭ3", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePortName(QString::fromUtf8(c.text)), c.port) << c.text;
}

TEST_F(PortFolder, EachPortNamesItsEntryItsDeviceAndWhetherItCanBeUsed)
{
    ASSERT_TRUE(Link(pty_.slavePath(), 3));
    ASSERT_TRUE(Link("/dev/serial/by-id/usb-FTDI_not-plugged-in", 5));
    ASSERT_TRUE(Link("../devices/tty", 7));  // relative to ports/
    ASSERT_TRUE(QDir(Settings()).mkpath("devices"));
    QFile plain(Entry(9));  // a plain file in place of a link is its own device
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const struct {
        int port;
        QString entry;
        QString device;
        DeviceAccess access;
    } cases[] = {
        {3, Entry(3), pty_.slavePath(), DeviceAccess::Usable},
        {5, Entry(5), "/dev/serial/by-id/usb-FTDI_not-plugged-in", DeviceAccess::Missing},
        {7, Entry(7), QDir(Settings()).filePath("devices/tty"), DeviceAccess::Missing},
        {9, Entry(9), Entry(9), DeviceAccess::Usable},
        {16, QString(), "/dev/ttyS15", QFileInfo::exists("/dev/ttyS15") ? AccessOf("/dev/ttyS15") : DeviceAccess::Missing},
    };
    for (const auto& c : cases) {
        const PortMapping mapping = DescribePort(c.port, Settings());
        EXPECT_EQ(mapping.port, c.port);
        EXPECT_EQ(mapping.entry, c.entry) << c.port;
        EXPECT_EQ(mapping.device, c.device) << c.port;
        EXPECT_EQ(mapping.access, c.access) << c.port;
    }
}

TEST_F(PortFolder, TheStableNameIsTheEntryThatLeadsToTheSameDevice)
{
    const QString byId = QDir(Settings()).filePath("by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    PtyDevice other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(QFile::link(other.slavePath(), byId + "/usb-Other_B2-if00-port0"));
    ASSERT_TRUE(QFile::link(pty_.slavePath(), byId + "/usb-FTDI_FT232R_A1-if00-port0"));
    ASSERT_TRUE(QFile::link("/dev/ttyUSB-gone", byId + "/usb-Gone_C3-if00-port0"));
    // Reached through another link, as /dev/ttyUSB0 may be.
    const QString alias = QDir(Settings()).filePath("alias");
    ASSERT_TRUE(QFile::link(pty_.slavePath(), alias));

    EXPECT_EQ(StableName(pty_.slavePath(), byId), byId + "/usb-FTDI_FT232R_A1-if00-port0");
    EXPECT_EQ(StableName(alias, byId), byId + "/usb-FTDI_FT232R_A1-if00-port0");
    EXPECT_EQ(StableName(other.slavePath(), byId), byId + "/usb-Other_B2-if00-port0");
    EXPECT_EQ(StableName("/dev/null", byId), QString());
    EXPECT_EQ(StableName("/dev/ttyUSB-gone", byId), QString()) << "a missing device has no stable name";
    EXPECT_EQ(StableName(pty_.slavePath(), QDir(Settings()).filePath("no-such-folder")), QString());
}

TEST_F(PortFolder, LinkingMakesThePortsFolderAndReplacesOnlyALink)
{
    const Result<LinkChange, Failure> first = LinkPort(3, pty_.slavePath(), Settings());
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->previous, QString());
    EXPECT_EQ(QFileInfo(Entry(3)).symLinkTarget(), pty_.slavePath());

    // Over a link to a missing device, as a user re-mapping an adapter would.
    ASSERT_TRUE(Link("/dev/ttyUSB-gone", 4));
    const Result<LinkChange, Failure> again = LinkPort(4, pty_.slavePath(), Settings());
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->previous, "/dev/ttyUSB-gone");
    EXPECT_EQ(QFileInfo(Entry(4)).symLinkTarget(), pty_.slavePath());

    QFile plain(Entry(6));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep");
    plain.close();
    const Result<LinkChange, Failure> refused = LinkPort(6, pty_.slavePath(), Settings());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Output);
    EXPECT_NE(refused.error().text.find("is not a link"), std::string::npos) << refused.error().text;
    EXPECT_FALSE(QFileInfo(Entry(6)).isSymLink());

    EXPECT_EQ(QDir(Settings()).filePath("ports"), QFileInfo(Entry(3)).path());
    EXPECT_EQ(QDir(QDir(Settings()).filePath("ports")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"COM3", "COM4", "COM6"}))
        << "nothing left aside";
}

TEST_F(PortFolder, UnlinkingRemovesOnlyALink)
{
    ASSERT_TRUE(Link("/dev/ttyUSB-gone", 2));
    const Result<LinkChange, Failure> removed = UnlinkPort(2, Settings());
    ASSERT_TRUE(removed) << removed.error().text;
    EXPECT_EQ(removed->previous, "/dev/ttyUSB-gone");
    EXPECT_FALSE(QFileInfo(Entry(2)).isSymLink());

    const Result<LinkChange, Failure> nothing = UnlinkPort(2, Settings());
    ASSERT_TRUE(nothing) << nothing.error().text;
    EXPECT_EQ(nothing->previous, QString());

    QFile plain(Entry(6));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Result<LinkChange, Failure> refused = UnlinkPort(6, Settings());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Output);
    EXPECT_TRUE(QFileInfo::exists(Entry(6)));
}

}  // namespace
}  // namespace qh::test
