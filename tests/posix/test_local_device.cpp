// The device a port names, found as the commands find it, and the ports the
// program leaves to them (a network line, a path Qt would spell otherwise).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "posix/port_device.h"

namespace qh {
namespace {

// The port as the user writes it; a name that parses as none is the commands' to refuse.
std::optional<LocalPort> Local(const std::string& text, const SettingsPlaces& places) {
    const Result<PortName, std::string> name = ParsePortName(text);
    if (!name) return std::nullopt;
    return LocalDevice(*name, places);
}

class LocalDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string At(const QString& rest) const { return QDir(dir_.path()).filePath(rest).toStdString(); }
    void Link(const QString& rest, const QString& target) const {
        QDir().mkpath(QFileInfo(QString::fromStdString(At(rest))).path());
        ASSERT_TRUE(QFile::link(target, QString::fromStdString(At(rest))));
    }
    SettingsPlaces Beside() const { return {At("bin"), std::nullopt, std::nullopt}; }
    QTemporaryDir dir_;
};

TEST_F(LocalDeviceTest, APathIsOpenedAsGivenWhenItIsCleanAndAbsolute) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("bin"))));
    const std::optional<LocalPort> port = Local("/dev/ttyUSB0", Beside());
    ASSERT_TRUE(port);
    EXPECT_EQ(port->device, "/dev/ttyUSB0");
    EXPECT_EQ(port->name, "/dev/ttyUSB0");
    for (const char* given : {"dev/ttyUSB0", "./ttyUSB0", "/dev//ttyUSB0", "/dev/../dev/ttyUSB0", "/dev/./ttyUSB0",
                              "/dev/ttyUSB0/", "tcp://127.0.0.1:4001", "rfc2217://host:2217", "x+y.z-1://h:1"})
        EXPECT_FALSE(Local(given, Beside())) << given;
}

TEST_F(LocalDeviceTest, AComPortIsItsMappingOrTheSerialDeviceOfItsNumber) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("bin"))));
    Link("bin/ports/COM4", QStringLiteral("/dev/pts/77"));
    Link("bin/ports/COM5", QStringLiteral("/dev/qh-gone"));  // dangling: still this port's
    Link("bin/ports/COM6", QStringLiteral("tcp://127.0.0.1:4001"));
    Link("bin/ports/COM7", QStringLiteral("/dev/pts/76"));
    QFile mark(QString::fromStdString(At("bin/ports/COM7.rs485")));  // mapped with --rs485
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    struct Case {
        const char* given;
        std::optional<std::string> device;  // from the folder's root; nothing: left to the commands
        const char* name;
        bool rs485 = false;
    } cases[] = {
        {"COM4", "bin/ports/COM4", "COM4"},
        {"com4", "bin/ports/COM4", "COM4"},
        {"COM004", "bin/ports/COM4", "COM4"},
        {"COM5", "bin/ports/COM5", "COM5"},
        {"COM7", "bin/ports/COM7", "COM7", true},
        {"COM6", std::nullopt, ""},
        {"COM1", "/dev/ttyS0", "COM1"},
        {"COM255", "/dev/ttyS254", "COM255"},
        {"COM0", std::nullopt, ""},
        {"COM256", std::nullopt, ""},
        {"COM1234567", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<LocalPort> port = Local(c.given, Beside());
        ASSERT_EQ(port.has_value(), c.device.has_value()) << c.given;
        if (!port) continue;
        EXPECT_EQ(port->device, c.device->starts_with('/') ? *c.device : At(QString::fromStdString(*c.device)))
            << c.given;
        EXPECT_EQ(port->name, c.name) << c.given;
        EXPECT_EQ(port->rs485, c.rs485) << c.given;
    }
}

TEST_F(LocalDeviceTest, AProgramFolderThatCannotBeWrittenLeavesTheMappingToTheConfigFolder) {
    // A folder that does not exist cannot be written, even by root.
    Link("xdg/qh7421d/ports/COM2", QStringLiteral("/dev/pts/78"));
    Link("home/.config/qh7421d/ports/COM3", QStringLiteral("/dev/pts/79"));
    const std::string missing = At("no-such-bin");
    const std::optional<LocalPort> xdg = Local("COM2", {missing, At("home"), At("xdg")});
    ASSERT_TRUE(xdg);
    EXPECT_EQ(xdg->device, At("xdg/qh7421d/ports/COM2"));
    const std::optional<LocalPort> home = Local("COM3", {missing, At("home"), std::string()});
    ASSERT_TRUE(home);
    EXPECT_EQ(home->device, At("home/.config/qh7421d/ports/COM3"));

    // Where Qt would have to make something of it, the commands decide.
    EXPECT_FALSE(Local("COM2", {missing, std::nullopt, std::nullopt}));
    EXPECT_FALSE(Local("COM2", {missing, std::nullopt, std::string("relative/xdg")}));
    EXPECT_FALSE(Local("COM2", {At("bin/../bin"), std::nullopt, std::nullopt}));
}

// Laid out as the package installs it, in a folder this user may write (root
// in CI): the plain road takes the user's mapping, as the full program does.
TEST_F(LocalDeviceTest, AnInstalledProgramTakesTheMappingFromTheConfigFolderThoughItsOwnCanBeWritten) {
    Link("usr/bin/ports/COM4", QStringLiteral("/dev/pts/80"));
    Link("home/.config/qh7421d/ports/COM4", QStringLiteral("/dev/pts/81"));
    const SettingsPlaces places{At("usr/bin"), At("home"), std::nullopt};
    const std::optional<LocalPort> copy = Local("COM4", places);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->device, At("usr/bin/ports/COM4")) << "without the package's mark: a copy of the programs";

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("usr/share/qh7421d"))));
    QFile mark(QString::fromStdString(At("usr/share/qh7421d/installed")));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    const std::optional<LocalPort> installed = Local("COM4", places);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->device, At("home/.config/qh7421d/ports/COM4"));
}

}  // namespace
}  // namespace qh
