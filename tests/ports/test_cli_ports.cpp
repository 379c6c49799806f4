// "qh7421d-cli ports" as a user runs it: a copy of the program in a folder of
// its own (that folder holds ports/), real pseudo-terminals as adapters.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "ports/port_links.h"
#include "tests/serial/pty_device.h"
#include "tests/sim/sim_process.h"
#include "tests/support/cli_copy.h"

namespace qh::test {
namespace {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// The program folder: a copy of the CLI, so that ports/ lands beside it.
class CliPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Others may enter it: the unprivileged run below starts the copy from here.
        ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                           QFile::ExeGroup));
        program_ = CopyCliInto(dir_.path());
        ASSERT_TRUE(pty_.ok());
    }

    CliRun Cli(const QStringList& args, const QStringList& wrapper = {}, const QString& home = QString()) const
    {
        return Program(QStringList{"ports"} + args, wrapper, home);
    }
    // The copy with any command line.
    CliRun Program(const QStringList& args, const QStringList& wrapper = {}, const QString& home = QString()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_CONFIG_HOME");
        if (!home.isEmpty()) env.insert("HOME", home);
        process.setProcessEnvironment(env);
        if (wrapper.isEmpty())
            process.start(program_, args);
        else
            process.start(wrapper.first(), wrapper.mid(1) + QStringList{program_} + args);
        CliRun run;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            return run;
        }
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    QString Entry(int port) const { return QDir(dir_.path()).filePath(QStringLiteral("ports/COM%1").arg(port)); }
    QString LinkOf(int port) const { return QFileInfo(Entry(port)).symLinkTarget(); }
    QString Mark(int port) const { return Entry(port) + QStringLiteral(".rs485"); }

    QTemporaryDir dir_;
    QString program_;
    PtyDevice pty_;
};

// The line of one port in the listing.
QString PortLine(const QString& listing, int port)
{
    const QRegularExpression line(QStringLiteral("^  COM%1 .*$").arg(port), QRegularExpression::MultilineOption);
    return line.match(listing).captured(0);
}

TEST_F(CliPorts, MapListAndUnmap)
{
    const CliRun mapped = Cli({"map", "COM3", pty_.slavePath()});
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(mapped.out, QStringLiteral("COM3 -> %1\n").arg(pty_.slavePath()));
    EXPECT_EQ(mapped.err, QString());
    EXPECT_EQ(LinkOf(3), pty_.slavePath());

    // An adapter mapped earlier that is not plugged in now.
    ASSERT_TRUE(QFile::link("/dev/serial/by-id/usb-FTDI_A1-if00-port0", Entry(5)));

    const CliRun listed = Cli({});
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count(QRegularExpression("^  COM[0-9]+ ", QRegularExpression::MultilineOption)), 16)
        << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("links in %1/").arg(QDir(dir_.path()).filePath("ports"))));
    EXPECT_EQ(PortLine(listed.out, 3), QStringLiteral("  COM3   present            ports/COM3 -> %1").arg(pty_.slavePath()));
    EXPECT_EQ(PortLine(listed.out, 5),
              QStringLiteral("  COM5   missing            ports/COM5 -> /dev/serial/by-id/usb-FTDI_A1-if00-port0"));
    EXPECT_TRUE(PortLine(listed.out, 2).endsWith(" /dev/ttyS1")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("Serial adapters plugged in:\n"));

    // Mapping again replaces the user's own link and says what it was.
    PtyDevice other;
    ASSERT_TRUE(other.ok());
    const CliRun remapped = Cli({"map", "com3", other.slavePath()});
    EXPECT_EQ(remapped.code, 0);
    EXPECT_EQ(remapped.out, QStringLiteral("COM3 -> %1  (was %2)\n").arg(other.slavePath(), pty_.slavePath()));

    const CliRun unmapped = Cli({"unmap", "COM3"});
    EXPECT_EQ(unmapped.code, 0);
    EXPECT_EQ(unmapped.out, QStringLiteral("COM3 unmapped (was %1); it now opens /dev/ttyS2\n").arg(other.slavePath()));
    EXPECT_FALSE(QFileInfo(Entry(3)).isSymLink());
    const CliRun again = Cli({"unmap", "COM3"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, QStringLiteral("COM3 was not mapped; it opens /dev/ttyS2\n"));
    EXPECT_EQ(LinkOf(5), "/dev/serial/by-id/usb-FTDI_A1-if00-port0") << "another port's link is left alone";
}

// A port past the window's COM1 to COM16 (a Windows machine's COM23, say)
// maps as --port takes it, and is listed after them once mapped.
TEST_F(CliPorts, APortPastTheWindowsListIsMappedListedAndUsed)
{
    const CliRun mapped = Cli({"map", "COM23", pty_.slavePath()});
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(LinkOf(23), pty_.slavePath());
    const CliRun listed = Cli({});
    EXPECT_EQ(listed.out.count(QRegularExpression("^  COM[0-9]+ ", QRegularExpression::MultilineOption)), 17)
        << listed.out.toStdString();
    EXPECT_EQ(PortLine(listed.out, 23), QStringLiteral("  COM23  present            ports/COM23 -> %1").arg(pty_.slavePath()));
    EXPECT_GT(listed.out.indexOf(QStringLiteral("  COM23 ")), listed.out.indexOf(QStringLiteral("  COM16 ")));
    const CliRun unmapped = Cli({"unmap", "COM23"});
    EXPECT_EQ(unmapped.code, 0) << unmapped.err.toStdString();
    EXPECT_FALSE(QFileInfo(Entry(23)).isSymLink());
}

// A remote line is the link's text: listed, replaced and unmapped by its URL;
// a malformed one is refused and nothing changes.
TEST_F(CliPorts, MapsAPortToARemoteLine)
{
    const CliRun mapped = Cli({"map", "COM5", "tcp://127.0.0.1:4001"});
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(mapped.out, QStringLiteral("COM5 -> tcp://127.0.0.1:4001\n"));
    EXPECT_EQ(LinkText(Entry(5)), QStringLiteral("tcp://127.0.0.1:4001"));
    EXPECT_TRUE(PortLine(Cli({}).out, 5).contains("tcp://127.0.0.1:4001")) << PortLine(Cli({}).out, 5).toStdString();
    EXPECT_TRUE(PortLine(Cli({}).out, 5).contains("remote line")) << PortLine(Cli({}).out, 5).toStdString();

    const CliRun again = Cli({"map", "COM5", "rfc2217://[::1]:7001"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, QStringLiteral("COM5 -> rfc2217://[::1]:7001  (was tcp://127.0.0.1:4001)\n"));

    for (const char* bad : {"tcp://user:secret@127.0.0.1:4001", "tcp://127.0.0.1", "udp://127.0.0.1:4001"}) {
        const CliRun refused = Cli({"map", "COM5", bad});
        EXPECT_EQ(refused.code, 2) << bad;
        EXPECT_TRUE(refused.err.contains("tcp://HOST:PORT")) << bad << ": " << refused.err.toStdString();
    }
    EXPECT_TRUE(PortLine(Cli({}).out, 5).contains("rfc2217://[::1]:7001"));

    const CliRun unmapped = Cli({"unmap", "COM5"});
    EXPECT_EQ(unmapped.code, 0) << unmapped.err.toStdString();
    EXPECT_EQ(unmapped.out, QStringLiteral("COM5 unmapped (was rfc2217://[::1]:7001); it now opens /dev/ttyS4\n"));
}

// --rs485 is kept beside the link, whose text stays the device's as every
// version writes and reads it; the port then opens in RS-485 mode on both
// roads (read: the program's own; address: the commands'), which a
// pseudo-terminal has not.
TEST_F(CliPorts, AnRs485MappingIsMarkedBesideTheLinkAndOpensInThatMode)
{
    const QString pty = pty_.slavePath();
    const CliRun mapped = Cli({"map", "COM3", pty, "--rs485"});
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(mapped.out, QStringLiteral("COM3 -> %1 in RS-485 mode\n").arg(pty));
    EXPECT_EQ(LinkText(Entry(3)), pty);
    EXPECT_TRUE(QFileInfo(Mark(3)).isFile());
    EXPECT_EQ(PortLine(Cli({}).out, 3), QStringLiteral("  COM3   present            ports/COM3 -> %1  (RS-485 mode)").arg(pty));

    const QString noMode = QStringLiteral(": cannot open %1: the driver offers no RS-485 mode (Inappropriate ioctl for "
                                          "device); wire the adapter's own direction control, or leave out --rs485\n")
                               .arg(Entry(3));
    for (const QString& command : {QStringLiteral("read"), QStringLiteral("address")}) {
        QStringList args{command, "--port", "COM3", "--baud", "9600"};
        if (command == QLatin1String("address")) args.insert(1, "get");
        const CliRun run = Program(args);
        EXPECT_EQ(run.code, 3) << command.toStdString();
        EXPECT_EQ(run.err, "qh7421d-cli " + command + noMode);
    }

    // Mapped again without it: the mark goes, and the port opens as any other.
    const CliRun plain = Cli({"map", "COM3", pty});
    EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, QStringLiteral("COM3 -> %1  (was %1 in RS-485 mode)\n").arg(pty));
    EXPECT_FALSE(QFileInfo::exists(Mark(3)));
    const CliRun silent = Program({"read", "--port", "COM3", "--baud", "9600", "--timeout", "50"});
    EXPECT_EQ(silent.code, 1) << "opened, and nobody answers: " << silent.err.toStdString();

    // Unmapping takes the mark along.
    ASSERT_EQ(Cli({"map", "COM3", pty, "--rs485"}).code, 0);
    const CliRun unmapped = Cli({"unmap", "COM3"});
    EXPECT_EQ(unmapped.out, QStringLiteral("COM3 unmapped (was %1 in RS-485 mode); it now opens /dev/ttyS2\n").arg(pty));
    EXPECT_EQ(QDir(QDir(dir_.path()).filePath("ports")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList());

    const struct {
        QStringList args;
        QString says;
    } refused[] = {
        {{"map", "COM5", "tcp://127.0.0.1:4001", "--rs485"}, "--rs485 is for a local serial port"},
        {{"--rs485"}, "--rs485 goes with 'map COMn DEVICE'"},
        {{"unmap", "COM3", "--rs485"}, "--rs485 goes with 'map COMn DEVICE'"},
    };
    for (const auto& c : refused) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Entry(5)));
        EXPECT_FALSE(QFileInfo::exists(Mark(5)));
    }
}

// --echo is kept beside the link as --rs485 is, alone or with it, and for a
// device server's URL too; only the window reads it (serial/), so the
// commands' exchanges on the port stay as they were.
TEST_F(CliPorts, AnEchoMappingIsMarkedBesideTheLinkAlongsideRs485)
{
    const QString pty = pty_.slavePath();
    const QString echoMark = Entry(3) + QStringLiteral(".echo");
    const CliRun mapped = Cli({"map", "COM3", pty, "--echo"});
    EXPECT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(mapped.out, QStringLiteral("COM3 -> %1 with echo suppression\n").arg(pty));
    EXPECT_EQ(LinkText(Entry(3)), pty);
    EXPECT_TRUE(QFileInfo(echoMark).isFile());
    EXPECT_FALSE(QFileInfo::exists(Mark(3)));
    EXPECT_EQ(PortLine(Cli({}).out, 3), QStringLiteral("  COM3   present            ports/COM3 -> %1  (echoing adapter)").arg(pty));
    const CliRun silent = Program({"read", "--port", "COM3", "--baud", "9600", "--timeout", "50"});
    EXPECT_EQ(silent.code, 1) << "opened as any port, and nobody answers: " << silent.err.toStdString();

    // Both marks; then each mapping says how the entry led before.
    const CliRun both = Cli({"map", "COM3", pty, "--rs485", "--echo"});
    EXPECT_EQ(both.code, 0) << both.err.toStdString();
    EXPECT_EQ(both.out, QStringLiteral("COM3 -> %1 in RS-485 mode with echo suppression  (was %1 with echo suppression)\n").arg(pty));
    EXPECT_TRUE(QFileInfo(Mark(3)).isFile());
    EXPECT_TRUE(QFileInfo(echoMark).isFile());
    EXPECT_EQ(PortLine(Cli({}).out, 3),
              QStringLiteral("  COM3   present            ports/COM3 -> %1  (RS-485 mode)  (echoing adapter)").arg(pty));
    const CliRun rs485 = Cli({"map", "COM3", pty, "--rs485"});
    EXPECT_EQ(rs485.out, QStringLiteral("COM3 -> %1 in RS-485 mode  (was %1 in RS-485 mode with echo suppression)\n").arg(pty));
    EXPECT_TRUE(QFileInfo(Mark(3)).isFile());
    EXPECT_FALSE(QFileInfo::exists(echoMark));
    ASSERT_EQ(Cli({"map", "COM3", pty, "--rs485", "--echo"}).code, 0);
    const CliRun unmapped = Cli({"unmap", "COM3"});
    EXPECT_EQ(unmapped.out,
              QStringLiteral("COM3 unmapped (was %1 in RS-485 mode with echo suppression); it now opens /dev/ttyS2\n").arg(pty));

    // Behind a device server: the URL stays the link's text.
    const CliRun remote = Cli({"map", "COM5", "tcp://127.0.0.1:4001", "--echo"});
    EXPECT_EQ(remote.code, 0) << remote.err.toStdString();
    EXPECT_EQ(remote.out, QStringLiteral("COM5 -> tcp://127.0.0.1:4001 with echo suppression\n"));
    EXPECT_EQ(LinkText(Entry(5)), QStringLiteral("tcp://127.0.0.1:4001"));
    const QString remoteLine = PortLine(Cli({}).out, 5);
    EXPECT_TRUE(remoteLine.contains("remote line") && remoteLine.endsWith("tcp://127.0.0.1:4001  (echoing adapter)"))
        << remoteLine.toStdString();
    const CliRun rfc2217 = Cli({"map", "COM5", "rfc2217://[::1]:7001", "--echo"});
    EXPECT_EQ(rfc2217.out,
              QStringLiteral("COM5 -> rfc2217://[::1]:7001 with echo suppression  (was tcp://127.0.0.1:4001 with echo suppression)\n"));
    const CliRun remoteGone = Cli({"unmap", "COM5"});
    EXPECT_EQ(remoteGone.out,
              QStringLiteral("COM5 unmapped (was rfc2217://[::1]:7001 with echo suppression); it now opens /dev/ttyS4\n"));
    EXPECT_EQ(QDir(QDir(dir_.path()).filePath("ports")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList());

    const struct {
        QStringList args;
        QString says;
    } refused[] = {
        {{"map", "COM5", "modbus-tcp://127.0.0.1", "--echo"},
         "--echo is for a serial line or a device server (tcp://, rfc2217://); a Modbus TCP gateway sends no echo back"},
        {{"map", "COM5", "tcp://127.0.0.1:4001", "--rs485", "--echo"},
         "--rs485 is for a local serial port; on a line behind the network the device server drives the transceiver"},
        {{"--echo"}, "--echo goes with 'map COMn DEVICE'"},
        {{"unmap", "COM5", "--echo"}, "--echo goes with 'map COMn DEVICE'"},
    };
    for (const auto& c : refused) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err, "qh7421d-cli ports: " + c.says + "\n") << c.args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(Entry(5)));
        EXPECT_FALSE(QFileInfo::exists(Entry(5) + ".echo"));
    }

    const CliRun help = Cli({"--help"});
    for (const char* words : {"--echo", "(kept in ports/COMn.echo)", "not for modbus-tcp://", "Only the\n                   window needs it"})
        EXPECT_TRUE(help.out.contains(words)) << words;
}

// The commands find a reply behind the echo by themselves: a port marked as
// echoing reads the simulated sensor's echoing line as an unmarked one does.
TEST_F(CliPorts, TheEchoMarkChangesNoCommandsExchange)
{
    sim::test::SimProcess sensor;
    std::string error;
    ASSERT_TRUE(sensor.Start({"--fixed", "--echo"}, error)) << error;
    const QString device = QString::fromStdString(sensor.DevicePath());
    QStringList outputs;
    for (const bool marked : {true, false}) {
        QStringList map{"map", "COM3", device};
        if (marked) map << "--echo";
        ASSERT_EQ(Cli(map).code, 0);
        const CliRun read = Program({"read", "--port", "COM3", "--baud", "9600"});
        EXPECT_EQ(read.code, 0) << marked << ": " << read.err.toStdString();
        outputs << read.out;
    }
    EXPECT_TRUE(outputs.first().contains("25.30") && outputs.first().contains("45.00")) << outputs.first().toStdString();
    EXPECT_EQ(outputs.first(), outputs.last());
}

TEST_F(CliPorts, BadInputIsRefusedWithItsReasonAndChangesNothing)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath("ports"));
    QFile plain(Entry(4));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString regular = QDir(dir_.path()).filePath("notes.txt");
    QFile notes(regular);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    const struct {
        QStringList args;
        int code;
        QString says;
    } cases[] = {
        {{"map", "COM256", pty_.slavePath()}, 2, "'COM256' is not a port: give COM1 to COM255"},
        {{"map", "COM0", pty_.slavePath()}, 2, "'COM0' is not a port"},
        {{"map", "3", pty_.slavePath()}, 2, "'3' is not a port"},
        {{"map", "", pty_.slavePath()}, 2, "'' is not a port"},
        {{"map", QString(5000, 'C'), pty_.slavePath()}, 2, "is not a port"},
        {{"map", "COM3", "/dev/ttyUSB-not-there"}, 3, "no device /dev/ttyUSB-not-there (is the adapter plugged in?"},
        {{"map", "COM3", regular}, 2, regular + " is not a serial device"},
        {{"map", "COM3", dir_.path()}, 2, " is not a serial device"},
        {{"map", "COM4", pty_.slavePath()}, 4, "is not a link; it is left alone"},
        {{"unmap", "COM4"}, 4, "is not a link; it is left alone"},
        {{"unmap", "COM1000"}, 2, "'COM1000' is not a port"},
        {{"map", "COM3"}, 2, "expected 'map COMn DEVICE' or 'unmap COMn'"},
        {{"unmap"}, 2, "expected 'map COMn DEVICE' or 'unmap COMn'"},
        {{"unmap", "COM3", "COM4"}, 2, "expected 'map COMn DEVICE' or 'unmap COMn'"},
        {{"frobnicate"}, 2, "expected 'map COMn DEVICE' or 'unmap COMn'"},
        {{"--bogus"}, 2, "unknown option --bogus (see --help)"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args);
        const std::string what = c.args.join(' ').left(60).toStdString();
        EXPECT_EQ(run.code, c.code) << what;
        EXPECT_TRUE(run.err.startsWith("qh7421d-cli ports: ")) << what << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << what << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << what;
        EXPECT_EQ(QDir(QDir(dir_.path()).filePath("ports")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"COM4"})
            << what;
        EXPECT_FALSE(QFileInfo(Entry(4)).isSymLink()) << what;
    }
}

TEST_F(CliPorts, HelpNamesTheActionsAndTheExitCodes)
{
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* words : {"Usage: qh7421d-cli ports [map COMn DEVICE [--rs485] [--echo] | unmap COMn]\n", "--rs485", "map COMn DEVICE", "unmap COMn", "/dev/serial/by-id", "~/.config/qh7421d", "Exit codes:"})
        EXPECT_TRUE(help.out.contains(words)) << words;
}

// The programs laid out as the package installs them, in a folder this user
// (root in CI) may write: the links and comm.set go to the user's
// configuration folder, never beside the program.
TEST_F(CliPorts, AnInstalledProgramMapsIntoTheUsersConfigFolderWhoeverRunsIt)
{
    const QDir prefix(dir_.path());
    ASSERT_TRUE(prefix.mkpath("usr/bin") && prefix.mkpath("usr/share/qh7421d"));
    QFile mark(prefix.filePath("usr/share/qh7421d/installed"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    const QString bin = prefix.filePath("usr/bin");
    const QString installed = CopyCliInto(bin);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_CONFIG_HOME");
    env.insert("HOME", home.path());
    process.setProcessEnvironment(env);
    process.start(installed, {"ports", "map", "COM5", pty_.slavePath()});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(QDir(home.path()).filePath(".config/qh7421d/ports/COM5")).symLinkTarget(), pty_.slavePath());
    EXPECT_FALSE(QFileInfo::exists(QDir(bin).filePath("ports"))) << "nothing written beside the installed program";
}

// An ordinary user whose program folder is not theirs: the links go to their
// configuration folder, and a device they may not open is reported with its fix.
TEST_F(CliPorts, AnOrdinaryUserMapsIntoTheirConfigFolderAndIsToldHowToGetAccess)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user 'nobody' here";
    if (const QString why = OthersCannotEnter(dir_.path()); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(home.path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // The pseudo-terminal stays root's alone.
    ASSERT_TRUE(QFile::setPermissions(pty_.slavePath(), QFile::ReadOwner | QFile::WriteOwner));
    const QStringList asNobody{"setpriv", QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                               QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups", "--"};

    const CliRun mapped = Cli({"map", "COM2", pty_.slavePath()}, asNobody, home.path());
    ASSERT_EQ(mapped.code, 0) << mapped.err.toStdString();
    EXPECT_EQ(mapped.out, QStringLiteral("COM2 -> %1\n").arg(pty_.slavePath()));
    EXPECT_TRUE(mapped.err.contains(QStringLiteral("warning: permission denied on %1: join the group").arg(pty_.slavePath())))
        << mapped.err.toStdString();
    EXPECT_TRUE(mapped.err.contains("sudo usermod -aG ")) << mapped.err.toStdString();
    const QString userPorts = QDir(home.path()).filePath(".config/qh7421d/ports");
    EXPECT_EQ(QFileInfo(userPorts + "/COM2").symLinkTarget(), pty_.slavePath());
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_.path()).filePath("ports"))) << "the program folder is left alone";

    const CliRun listed = Cli({}, asNobody, home.path());
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("links in %1/").arg(userPorts))) << listed.out.toStdString();
    EXPECT_TRUE(PortLine(listed.out, 2).contains(" permission denied  ports/COM2 -> ")) << listed.out.toStdString();
    // The group depends on the system (tty, or root for a container's terminals; dialout for adapters).
    const QRegularExpression fix(QStringLiteral("^Permission denied on [^:\\n]*COM2\\b[^:\\n]*: join the group '[^']+' "
                                                "that may use it: sudo usermod -aG \\S+ \\$USER, then log in again\\.$"),
                                 QRegularExpression::MultilineOption);
    EXPECT_TRUE(fix.match(listed.out).hasMatch()) << listed.out.toStdString();
}

}  // namespace
}  // namespace qh::test
