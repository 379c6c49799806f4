// qh7421d-cli ports [map COMn DEVICE [--rs485] [--echo] | unmap COMn]: which
// device each port number leads to, and making or removing the link that maps
// one.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_code_help.h"
#include "protocol/endpoint.h"
#include "protocol/port_names.h"
#include "ports/port_links.h"
#include "ports/port_survey.h"
#include "ports/ports_report.h"

namespace qh::cli {

namespace {

// Lists, makes and removes the links that lead COM numbers to serial devices or network lines.
// RunPorts checks the words and options and passes them to List, Map or Unmap; Map hands a URL on
// to MapRemote. Both ways of mapping end in LinkPort, whose LinkChange tells what the entry was
// before, so that the printed line can show it. Results go to stdout, while refusals go through
// Refuse to stderr and set the exit code. On Windows only the listing is available.
void Print(FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

// Printing and choosing the exit code are joined here so that a caller can leave with a single
// return. The code depends on the failure's kind, so the kind chosen by the caller is what a
// script sees.
int Refuse(const Failure& failure)
{
    Print(stderr, QStringLiteral("qh7421d-cli ports: %1\n").arg(QString::fromStdString(failure.text)));
    return ExitCodeFor(failure.kind);
}

bool IsCharacterDevice(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    // stat follows links, so a stable name is judged by the device behind it. A path that cannot
    // be examined counts as no device.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
#else
    Q_UNUSED(path);
    return true;
#endif
}

// The port named on the command line.
Result<int, Failure> PortArgument(const QString& text)
{
    // ParsePortName gives 0 for text that names no port, so 0 must never be passed on as a port
    // number.
    if (const int port = ParsePortName(text); port != 0)
        return port;
    return Failed{UsageFailure(QStringLiteral("'%1' is not a port: give COM1 to COM%2").arg(text).arg(kHighestPortNumber))};
}

int List(const QString& settingsDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(settingsDir);
    // Windows assigns the port numbers itself, so the plugged adapters are the whole list and no
    // links are consulted.
    Print(stdout, SystemPortsReport(PluggedAdapters()));
    return kExitOk;
#endif
    QList<PortMapping> ports;
    // Both ends are inclusive, and these ports are shown whether mapped or not.
    for (int port = kFirstListedPort; port <= kLastListedPort; ++port)
        ports << DescribePort(port, settingsDir);
    // Ports past the window's list are shown once mapped.
    QList<int> beyond;
    const QDir portsDir(settingsDir + QStringLiteral("/ports"));
    // QDir::System is needed for links that lead nowhere at the moment, such as one to an
    // unplugged adapter or one whose text is a URL; QDir::Files alone would leave them out. The
    // contains() test keeps a port from being listed twice if two names give the same number.
    for (const QString& name : portsDir.entryList({QStringLiteral("COM*")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (const int port = ParsePortName(name); port > kLastListedPort && !beyond.contains(port)) beyond << port;
    // The folder is sorted by name, which puts COM100 before COM20, so the numbers are sorted
    // again by value.
    std::sort(beyond.begin(), beyond.end());
    for (const int port : beyond) ports << DescribePort(port, settingsDir);
    Print(stdout, PortsReport(settingsDir, ports, PluggedAdapters()));
    return kExitOk;
}

// The target as the map's lines show it.
QString Shown(const QString& target, PortMarks marks)
{
    // With both marks set, /dev/ttyUSB0 becomes "/dev/ttyUSB0 in RS-485 mode with echo
    // suppression".
    QString shown = target;
    if (marks.rs485)
        shown += QStringLiteral(" in RS-485 mode");
    if (marks.echo)
        shown += QStringLiteral(" with echo suppression");
    return shown;
}

// "  (was ...)" when the entry led elsewhere or in another mode before.
QString Was(const LinkChange& change, const QString& target, PortMarks marks)
{
    // The marks are compared as well as the target, so mapping the same device again with --echo
    // added still reports the earlier state. A first mapping, or one that changes nothing, adds no
    // text.
    if (change.previous.isEmpty() || (change.previous == target && change.previousMarks == marks))
        return QString();
    return QStringLiteral("  (was %1)").arg(Shown(change.previous, change.previousMarks));
}

// The link's text is the line's name; nothing is connected to now.
int MapRemote(int port, const QString& urlText, const QString& settingsDir, PortMarks marks)
{
    const Result<Endpoint, std::string> line = ParseNetworkLine(urlText.toStdString());
    if (!line)
        return Refuse(Failure{FailureKind::Usage, line.error()});
    // The marks are checked before LinkPort is called, so a refused combination leaves the
    // existing entry as it was.
    if (marks.rs485)
        return Refuse(UsageFailure(QStringLiteral("--rs485 is for a local serial port; on a line behind the network "
                                                  "the device server drives the transceiver")));
    // The kind of line decides: echo suppression is refused for a Modbus TCP gateway and accepted
    // for the other network lines.
    if (marks.echo && std::holds_alternative<ModbusTcpServer>(*line))
        return Refuse(UsageFailure(QStringLiteral("--echo is for a serial line or a device server (tcp://, "
                                                  "rfc2217://); a Modbus TCP gateway sends no echo back")));
    // The stored text is rebuilt from the parsed line, not copied from what was typed. The same
    // string serves the link, the printed line and the comparison in Was.
    const QString name = QString::fromStdString(EndpointText(*line));
    const Result<LinkChange, Failure> linked = LinkPort(port, name, settingsDir, marks);
    if (!linked)
        return Refuse(linked.error());
    const QString said = QStringLiteral("COM%1 -> %2").arg(port).arg(Shown(name, marks)) + Was(*linked, name, marks);
    Print(stdout, said + QLatin1Char('\n'));
    return kExitOk;
}

int Map(const QString& portText, const QString& deviceText, const QString& settingsDir, PortMarks marks)
{
    const Result<int, Failure> port = PortArgument(portText);
    if (!port)
        return Refuse(port.error());
    if (HasUrlScheme(deviceText.toStdString()))
        return MapRemote(*port, deviceText, settingsDir, marks);
    // The link lives in the settings folder, so a relative path stored in it would be resolved
    // from there. Typed in /dev, ttyUSB0 becomes /dev/ttyUSB0.
    const QString device = QFileInfo(deviceText).absoluteFilePath();
    // A missing device is a failure of the line, not of usage, so a script can tell an unplugged
    // adapter from a wrong command.
    if (!QFileInfo::exists(device))
        return Refuse(Failure{FailureKind::Line, QStringLiteral("no device %1 (is the adapter plugged in? "
                                                                "'qh7421d-cli ports' lists the ones that are)")
                                                     .arg(device)
                                                     .toStdString()});
    if (!IsCharacterDevice(device))
        return Refuse(UsageFailure(QStringLiteral("%1 is not a serial device").arg(device)));

    // A stable name stays the same whichever socket the adapter is plugged into.
    const QString stable = StableName(device);
    // A path already inside the stable names folder is kept as typed, and a device without a
    // stable name keeps its own path. Otherwise /dev/ttyUSB0 is replaced by its stable name, and
    // the output mentions both.
    const bool useStable = !stable.isEmpty() && !device.startsWith(QLatin1String(kStableNamesFolder));
    const QString target = useStable ? stable : device;
    const Result<LinkChange, Failure> linked = LinkPort(*port, target, settingsDir, marks);
    if (!linked)
        return Refuse(linked.error());

    QString said = QStringLiteral("COM%1 -> %2").arg(*port).arg(Shown(target, marks));
    if (useStable)
        said += QStringLiteral("  (the stable name of %1)").arg(device);
    said += Was(*linked, target, marks);
    Print(stdout, said + QLatin1Char('\n'));
    // Lack of permission is only a warning: the link has been made and stays correct once access
    // is granted, so the exit code is still success. The device's group goes into the suggested
    // remedy.
    if (AccessOf(target) == DeviceAccess::Denied)
        Print(stderr, QStringLiteral("qh7421d-cli ports: warning: permission denied on %1: %2\n")
                          .arg(device, PermissionFix(QFileInfo(device).group())));
    return kExitOk;
}

int Unmap(const QString& portText, const QString& settingsDir)
{
    const Result<int, Failure> port = PortArgument(portText);
    if (!port)
        return Refuse(port.error());
    const Result<LinkChange, Failure> unlinked = UnlinkPort(*port, settingsDir);
    if (!unlinked)
        return Refuse(unlinked.error());
    // The port is described after the link is removed, so the answer shows where it leads now.
    // Asked earlier, it would still give the old target.
    const PortMapping now = DescribePort(*port, settingsDir);
    // Unmapping a port that had no link is not an error; the message just says so, and the exit
    // code is the same.
    if (unlinked->previous.isEmpty())
        Print(stdout, QStringLiteral("COM%1 was not mapped; it opens %2\n").arg(*port).arg(now.device));
    else
        Print(stdout, QStringLiteral("COM%1 unmapped (was %2); it now opens %3\n")
                          .arg(*port)
                          .arg(Shown(unlinked->previous, unlinked->previousMarks), now.device));
    return kExitOk;
}

}  // namespace

int RunPorts(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists COM1 to COM16 (the window's ports) and any other COMn up to COM255 that is\n"
        "mapped, with the device each leads to and whether it is present and may be\n"
        "opened, then the serial adapters plugged in with their stable names.\n"
        "  map COMn DEVICE  link the port to DEVICE (its stable /dev/serial/by-id name\n"
        "                   when it has one)\n"
        "  map COMn URL     map the port to a line behind the network, tcp://HOST:PORT or\n"
        "                   rfc2217://HOST:PORT (the link's text is the URL)\n"
        "  map COMn DEVICE --rs485\n"
        "                   open DEVICE in the kernel's RS-485 mode, the transceiver's\n"
        "                   direction switched by RTS (kept in ports/COMn.rs485); where\n"
        "                   the driver has no such mode, opening the port fails\n"
        "  map COMn DEVICE --echo\n"
        "                   the adapter sends each request back before the reply (a\n"
        "                   2-wire RS-485 adapter without echo suppression): the window\n"
        "                   takes that echo off (kept in ports/COMn.echo); also for a\n"
        "                   tcp:// or rfc2217:// URL, not for modbus-tcp://. Only the\n"
        "                   window needs it: the commands find a reply behind an echo\n"
        "                   by themselves\n"
        "  unmap COMn       remove the port's link; it then opens /dev/ttyS(n-1)\n"
        "The links live in ports/ of the settings folder: ~/.config/qh7421d for the\n"
        "installed package (root's too); for a copy, beside the program when that folder\n"
        "holds comm.set or can be written, otherwise ~/.config/qh7421d."));
    // Help is declared as an ordinary option because its text is adjusted below before it is
    // printed.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")});
    const QCommandLineOption rs485(QStringLiteral("rs485"),
                                   QStringLiteral("With map: the device's driver switches the RS-485 transceiver by RTS."));
    parser.addOption(rs485);
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("With map: the adapter echoes each request; the window takes the echo off."));
    parser.addOption(echo);
    parser.addPositionalArgument(QStringLiteral("action"), QStringLiteral("map or unmap (none: list)"),
                                 QStringLiteral("[map COMn DEVICE [--rs485] [--echo] | unmap COMn]"));
    // parse() only reports a problem, where process() would print it and end the program itself.
    // An unknown option is therefore refused in this command's own format, even when --help is
    // also given.
    if (!parser.parse(args))
        return Refuse(UsageFailure(ParseProblem(parser) + QStringLiteral(" (see --help)")));
    if (parser.isSet(QStringLiteral("help"))) {
        // helpText() names the program as started; the usage line names the subcommand too.
        QString help = parser.helpText();
        // Everything before the first line break is the usage line, and only that part is
        // replaced.
        help.replace(0, help.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: qh7421d-cli ports [map COMn DEVICE [--rs485] [--echo] | unmap COMn]"));
        Print(stdout, help);
        Print(stdout, QString::fromLatin1(ExitCodeHelp()));
        return kExitOk;
    }

    const QString settingsDir = ProgramSettingsFolder();
    const QStringList words = parser.positionalArguments();
    const bool mapping = !words.isEmpty() && words.first() == QLatin1String("map");
    // Without map the option would have no effect, so it is refused for listing and unmapping
    // alike. The same holds for --echo.
    if (parser.isSet(rs485) && !mapping)
        return Refuse(UsageFailure(QStringLiteral("--rs485 goes with 'map COMn DEVICE'")));
    if (parser.isSet(echo) && !mapping)
        return Refuse(UsageFailure(QStringLiteral("--echo goes with 'map COMn DEVICE'")));
    // An empty list has to leave here, because the code below calls first() on it.
    if (words.isEmpty())
        return List(settingsDir);
#ifdef Q_OS_WIN
    return Refuse(UsageFailure(QStringLiteral("on Windows COMn are the system's ports; there is nothing to map")));
#else
    // The action counts as a word: "map COM5 /dev/ttyUSB0" has three and "unmap COM5" has two. A
    // wrong number of words or an unknown action falls through to the usage message.
    if (mapping && words.size() == 3)
        return Map(words.at(1), words.at(2), settingsDir, PortMarks{parser.isSet(rs485), parser.isSet(echo)});
    if (words.first() == QLatin1String("unmap") && words.size() == 2)
        return Unmap(words.at(1), settingsDir);
    return Refuse(UsageFailure(QStringLiteral("expected 'map COMn DEVICE' or 'unmap COMn' (see --help)")));
#endif
}

}  // namespace qh::cli
