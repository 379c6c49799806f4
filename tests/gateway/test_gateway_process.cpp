// qh7421d-cli gateway as the service runs it, against a simulated bus: the
// configured devices, corrections and daily files; bad files refused before
// anything starts; midnight under libfaketime; readiness and watchdog pings
// on a notify socket of the test's own, stopping when the loop stalls; and
// the unit file as systemd reads it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <poll.h>
#include <cstring>
#include <optional>
#include <thread>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/bus_log_rows.h"
#include "tests/cli/cli_run.h"
#include "tests/sim/sim_process.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

using namespace std::chrono_literals;

using Row = BusRow;

// Gives each test a simulated bus and a temporary folder of its own, so no configuration, log or
// socket is left over from another test. `StartSim` has to come before `WriteConfig`, which writes
// the simulator's device path into the file as the port.
class Gateway : public ::testing::Test {
protected:
    void StartSim(const std::vector<std::string>& args) {
        std::string error;
        // A fatal gtest assertion needs a function that returns void, which is why the simulator's
        // error comes back through a parameter and is reported here.
        ASSERT_TRUE(sim_.Start(args, error)) << error;
    }
    // A configuration for the simulated bus: the line, then `rest`.
    QString WriteConfig(const QString& rest, int intervalMs = 300) {
        // The path is the same on every call, so a test that writes several configurations
        // replaces the one before; Truncate keeps no tail of a longer one.
        const QString path = folder_.filePath("line1.toml");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[line]\nport = \"%1\"\nbaud = 9600\ninterval_ms = %2\n\n")
                       .arg(QString::fromStdString(sim_.DevicePath()))
                       .arg(intervalMs)
                       .toUtf8());
        // The text may still be in the file's buffer here. `file` closes as the function returns,
        // and that writes it out before any gateway is started on the path.
        file.write(rest.toUtf8());
        return path;
    }
    // Only names the folder and does not create it, so its existence later shows that a gateway
    // opened its log.
    QString CsvDir() const { return folder_.filePath("csv"); }

    sim::test::SimProcess sim_;
    QTemporaryDir folder_;
};

// Covers a name without offsets, an offset without a name, and both together. The addresses must
// match those the simulator is started with, or the polls go unanswered.
const QString kThreeDevices = QStringLiteral(
    "[[device]]\naddress = 1\nname = \"chamber-1\"\n\n"
    "[[device]]\naddress = 5\ntemperature_offset = 1.5\n\n"
    "[[device]]\naddress = 9\nname = \"cold-store\"\nhumidity_offset = -5\n\n");

TEST_F(Gateway, PollsTheConfiguredDevicesWithTheirCorrectionsIntoTodaysFile) {
    StartSim({"--address", "1,5,9", "--fixed"});
    const QString config = WriteConfig(kThreeDevices + QStringLiteral("[csv]\ndir = \"%1\"\n").arg(CsvDir()));
    // The duration makes the gateway end by itself with exit code 0; at 300 ms a round there is
    // time for about seven rounds.
    const CliRun run = RunCli({"gateway", "--duration", "2s", config});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << "no line per poll when piped: " << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("polling 3 devices on %1 at 9600 baud every 300 ms")
                                     .arg(QString::fromStdString(sim_.DevicePath()))))
        << run.err.toStdString();
    // A named device is listed by its name with the address in brackets, one without a name by its
    // address alone.
    EXPECT_TRUE(run.err.contains("device chamber-1 (1):\n  polls ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("device 5:\n  polls ")) << run.err.toStdString();
    // "<6>" is the prefix by which systemd's journal knows an informational line; read by a person
    // or a pipe it would only be noise.
    EXPECT_FALSE(run.err.contains("<6>")) << "priorities only under systemd";

    const QStringList files = QDir(CsvDir()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const QList<Row> rows = BusRowsOf(ReadFile(QDir(CsvDir()).filePath(files.front())));
    // Three rounds of three devices at the least. The exact number depends on timing, so only a
    // lower bound is held, while the next check demands that no round was cut short.
    ASSERT_GE(rows.size(), 9);
    ASSERT_EQ(rows.size() % 3, 0);
    constexpr int kOrder[] = {1, 5, 9};
    for (int i = 0; i < rows.size(); ++i) {
        // Each round polls in the order of the configuration, so row i belongs to device i % 3:
        // rows 0, 1 and 2 to 1, 5 and 9, and row 3 to 1 again.
        EXPECT_EQ(rows[i].device, kOrder[i % 3]);
        EXPECT_EQ(rows[i].outcome, "answered");
        // The fixed reading is 25.30. Device 5 has an offset of 1.5 and so logs 26.80; the other
        // two have no temperature offset.
        EXPECT_EQ(rows[i].temperature, rows[i].device == 5 ? "26.80" : "25.30") << i;
    }
    // The daily file is named for the UTC date of its rows, whatever the local time zone says.
    EXPECT_EQ(files.front(), rows.front().time.toUTC().date().toString("yyyy-MM-dd") + ".csv");
}

TEST_F(Gateway, BadFilesAreRefusedBeforeAnythingStarts) {
    StartSim({"--address", "1", "--fixed"});
    struct Case {
        QString rest;
        int intervalMs;
        int exitCode;
        QString message;
    };
    // Goes into every case, so that a gateway that did start would leave the folder behind.
    const QString csv = QStringLiteral("[csv]\ndir = \"%1\"\n").arg(CsvDir());
    // The shortest interval allows 25 ms a device at 9600 baud: three devices need 75, so 74
    // fails. With a gap of 100 before each request, two need 2 * (25 + 100) = 250, so 249 fails.
    // Those two messages name no line, as the fault lies in several keys together. The unreadable
    // password file gives 4, not 2: the configuration itself is well formed.
    const Case cases[] = {
        {QStringLiteral("[[device]]\naddress = 1\nspeed = 3\n") + csv, 300, 2,
         QStringLiteral(":8: unknown key \"speed\" in [[device]]; allowed there: address, name, temperature_offset, "
                        "humidity_offset")},
        {QStringLiteral("[[device]]\naddress = 1\n") + csv, 20, 2,
         QStringLiteral(":4: interval_ms in [line] must be a whole number from 50 to 60000 (got 20)")},
        {QStringLiteral("[[device]]\naddress = 1\n[[device]]\naddress = 2\n[[device]]\naddress = 3\n") + csv, 74, 2,
         QStringLiteral(": interval_ms 74 in [line] is too short for 3 devices at 9600 baud; the shortest that fits "
                        "is 75")},
        // Two devices' 50 ms on the wire, and the gap before each request.
        {QStringLiteral("gap_ms = 100\n[[device]]\naddress = 1\n[[device]]\naddress = 2\n") + csv, 249, 2,
         QStringLiteral(": interval_ms 249 in [line] is too short for 2 devices at 9600 baud with gap_ms 100; the "
                        "shortest that fits is 250")},
        {QStringLiteral("[[device]]\naddress = 1\n") + csv +
             QStringLiteral("[mqtt]\nurl = \"mqtt://u@127.0.0.1:1/p\"\npassword_file = \"%1\"\n").arg(folder_.filePath("none")),
         300, 4, QStringLiteral("password_file in [mqtt]: cannot read '%1'").arg(folder_.filePath("none"))},
    };
    for (const Case& c : cases) {
        const QString config = WriteConfig(c.rest, c.intervalMs);
        const CliRun run = RunCli({"gateway", config});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // The log folder is made only by a run that gets past its checks, so its absence shows
        // that the refusal came first.
        EXPECT_FALSE(QFileInfo::exists(CsvDir())) << "nothing started: " << c.message.toStdString();
        // The check must come to the same exit code as the real start, or it could pass a file
        // that the service then refuses.
        const CliRun check = RunCli({"gateway", "--check", config});
        EXPECT_EQ(check.exitCode, c.exitCode) << check.err.toStdString();
    }
    const CliRun missing = RunCli({"gateway", folder_.filePath("absent.toml")});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_TRUE(missing.err.contains("cannot read " + folder_.filePath("absent.toml"))) << missing.err.toStdString();
}

// The check passes, for the driver is only asked when the line opens; on a
// line behind the network the key is refused by the check already.
TEST_F(Gateway, RS485ModeWhereTheDriverHasNoneEndsTheRunAtTheStart) {
    StartSim({"--address", "1", "--fixed"});
    // The key stands first in `rest` and so still belongs to [line]. No [csv] is needed for a
    // usable configuration.
    const QString config = WriteConfig(QStringLiteral("rs485 = true\n[[device]]\naddress = 1\n"));
    EXPECT_EQ(RunCli({"gateway", "--check", config}).exitCode, 0);
    const CliRun run = RunCli({"gateway", "--duration", "2s", config});
    // Exit code 3 stands for a line that could not be opened, apart from 2 for a bad configuration
    // and 4 for a file that cannot be read.
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot open %1: the driver offers no RS-485 mode (Inappropriate ioctl "
                                                "for device); wire the adapter's own direction control, or leave out "
                                                "--rs485")
                                     .arg(QString::fromStdString(sim_.DevicePath()))))
        << run.err.toStdString();

    // Written by hand, since `WriteConfig` would put in the simulator's local port, and the
    // refusal depends on the port being a network address.
    const QString remote = folder_.filePath("remote.toml");
    QFile file(remote);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[line]\nport = \"tcp://127.0.0.1:4001\"\nrs485 = true\n[[device]]\naddress = 1\n");
    // Closing writes the buffered text out. `file` lives to the end of the test, so without this
    // the check could read an empty file.
    file.close();
    const CliRun check = RunCli({"gateway", "--check", remote});
    EXPECT_EQ(check.exitCode, 2) << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("%1: rs485 in [line] is for a local serial port; on "
                                                  "tcp://127.0.0.1:4001 the device server drives the transceiver")
                                       .arg(remote)))
        << check.err.toStdString();
}

TEST_F(Gateway, APasswordFileOthersCanReadIsWarnedAboutAndStillUsed) {
    StartSim({"--address", "1", "--fixed"});
    const QString secret = folder_.filePath("mqtt-password");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hunter2\n");
    file.close();
    // Nothing has to answer at the broker's address: the check reads the password file but must
    // pass without a connection.
    const QString config = WriteConfig(
        QStringLiteral("[[device]]\naddress = 1\n[mqtt]\nurl = \"mqtt://u@127.0.0.1:1/p\"\npassword_file = \"%1\"\n")
            .arg(secret));
    const QString warning = QStringLiteral("qh7421d-cli gateway: warning: password_file in [mqtt]: every user of this "
                                           "machine can read or change '%1'; let only its owner and group at it: "
                                           "chmod o-rwx '%1'").arg(secret);
    // The same file is tried both ways: with read permission for others (0644) the warning must
    // appear, without it (0640) it must not. A group that can read is no reason to warn.
    for (const bool open : {true, false}) {
        ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                      (open ? QFileDevice::ReadOther : QFileDevice::Permissions())));
        const CliRun check = RunCli({"gateway", "--check", config});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
        EXPECT_EQ(check.err.contains(warning), open) << check.err.toStdString();
        // Neither the warning nor anything else the check prints may give away the password
        // itself.
        EXPECT_FALSE(check.err.contains("hunter2"));
    }
}

TEST_F(Gateway, LateRoundsAreSaidInTheLogAtTheFirstAndTenthAndCountedAtTheEnd) {
    // Three replies paced at 1200 baud (75 ms each) in every 100 ms round.
    StartSim({"--address", "1,2,3", "--fixed", "--pace", "1200"});
    // The long timeout, a key of [line], keeps the paced replies from counting as lost. Three
    // replies take at least 3 * 75 = 225 ms against an interval of 100, so the second round
    // already starts about 125 ms late, and each one after it later still.
    const QString config = WriteConfig(QStringLiteral("timeout_ms = 1000\n[[device]]\naddress = 1\n[[device]]\naddress = 2\n"
                                                      "[[device]]\naddress = 3\n"),
                                       100);
    // 2 s at 100 ms make 20 rounds due. The late ones are still run, so the process takes longer
    // than the 2 s it was given.
    const CliRun run = RunCli({"gateway", "--duration", "2s", config});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The 20 rounds due within the 2 s all run, 19 of them late: told at the
    // first and the tenth.
    EXPECT_EQ(run.err.count(QStringLiteral("qh7421d-cli gateway: a round started ")), 2) << run.err.toStdString();
    for (const char* told : {"ms late: the devices took longer than interval_ms (100 ms); 1 late so far",
                             "ms late: the devices took longer than interval_ms (100 ms); 10 late so far"})
        EXPECT_TRUE(run.err.contains(QLatin1String(told))) << run.err.toStdString();
    // The count at the end takes in the rounds that got no line of their own: all but the first,
    // which is on time.
    EXPECT_TRUE(run.err.contains(QStringLiteral("\nrounds late: 19 (the latest by "))) << run.err.toStdString();
}

TEST_F(Gateway, MidnightSplitsTheLogIntoTwoFilesWithEveryPollOnce) {
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    if (faketime.isEmpty()) GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
    StartSim({"--address", "1,2", "--fixed"});
    const QString config = WriteConfig(QStringLiteral("[[device]]\naddress = 1\n[[device]]\naddress = 2\n[csv]\ndir = \"%1\"\n")
                                           .arg(CsvDir()),
                                       200);
    // Only the gateway lives in the faked time: it starts 2 s before midnight.
    qputenv("TZ", "UTC");
    // Only the date is faked. The monotonic clock stays real, so timers and timeouts in the
    // gateway keep their true length.
    qputenv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // libfaketime is preloaded ahead of a sanitized program's runtime.
    QByteArray asan = qgetenv("ASAN_OPTIONS");
    // Options already set are kept and the new one is added after a colon, the separator there. An
    // empty value gets no colon in front.
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    CliSetup setup;
    // `faketime` is the program that is run here, and the gateway's own path is among its
    // arguments.
    setup.program = faketime;
    // With "@" the clock starts at that moment and runs on instead of standing still, so the 4 s
    // fall about half on each side of midnight.
    const CliRun run = RunCli({"-f", "@2026-12-16 23:59:58", QString::fromUtf8(qh::built::CliProgram()), "gateway", "--duration", "4s",
                               config},
                              setup);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QByteArray before = ReadFile(QDir(CsvDir()).filePath("2026-12-16.csv"));
    const QByteArray after = ReadFile(QDir(CsvDir()).filePath("2026-12-17.csv"));
    EXPECT_TRUE(OnlyWholeRows(before));
    EXPECT_TRUE(OnlyWholeRows(after));
    const QList<Row> first = BusRowsOf(before);
    const QList<Row> second = BusRowsOf(after);
    // Both files must have rows: the loops over them would pass on an empty list without having
    // checked anything.
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    for (const Row& row : first) EXPECT_EQ(row.time.date(), QDate(2026, 12, 16));
    for (const Row& row : second) EXPECT_EQ(row.time.date(), QDate(2026, 12, 17));
    // Every poll once: as many rows as the summary counts, in order, alternating
    // devices (two polls of a round may share a millisecond).
    const QList<Row> all = first + second;
    // The summary counts polls made and the files hold polls logged, so equal numbers mean that
    // none was lost or written twice at the change of file.
    EXPECT_TRUE(run.err.contains(QStringLiteral("all 2 devices: polls %1,").arg(all.size()))) << run.err.toStdString();
    for (int i = 0; i < all.size(); ++i) {
        // Row 0 is device 1, row 1 device 2, row 2 device 1 again. As the index runs on from the
        // first file into the second, a row lost at midnight would break the pattern.
        EXPECT_EQ(all[i].device, 1 + i % 2) << i;
        if (i > 0) {
            EXPECT_GE(all[i].time, all[i - 1].time) << i;
        }
    }
}

// A notify socket as systemd makes one: an AF_UNIX datagram socket.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Zeroed first, and the copy below stops one byte short of the field, so the path always
        // ends in a null byte.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof address.sun_path - 1));
        // Binding creates the socket in the file system. A failure of either step is kept for
        // `Ok`, since a constructor has no result to return.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return ok_; }
    // The next message, or nothing when none comes in time.
    std::optional<QByteArray> Next(std::chrono::milliseconds timeout) {
        pollfd fd{fd_, POLLIN, 0};
        // 0 means that time ran out and a negative value that poll failed; both count as no
        // message.
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        char buffer[4096];
        // On a datagram socket one call takes exactly one message, so two notifications sent in
        // quick succession are never joined. One longer than the buffer would be cut.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0) return std::nullopt;
        return QByteArray(buffer, n);
    }
    // Waits for a message that contains `text`.
    bool WaitFor(const QByteArray& text, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // At least 1 ms: the time left is cut to whole milliseconds and may have just passed,
            // and poll takes a negative timeout as "wait forever".
            const std::optional<QByteArray> message = Next(std::max(left, 1ms));
            if (message && message->contains(text)) return true;
        }
        return false;
    }
    void Drain() {
        // With a timeout of zero it takes what is already queued and stops at the first empty
        // look.
        while (Next(0ms)) {}
    }

private:
    QString path_;
    int fd_ = -1;
    bool ok_ = false;
};

// A port free on every address, for a listener open to the network.
int FreePortOnAll() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    // The zeroed address means every interface and port 0, for which the system picks a free port;
    // getsockname then tells which one.
    const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(sock);
    // 0 stands for failure, as no listener can be reached there. The socket is closed by now, so
    // the port is free for the gateway but no longer reserved.
    return bound ? ntohs(address.sin_port) : 0;
}

TEST_F(Gateway, ReadinessAndWatchdogPingsStopWhileTheLoopIsStalled) {
    StartSim({"--address", "1,2", "--fixed"});
    const int port = FreePortOnAll();
    ASSERT_NE(port, 0);
    const QString config = WriteConfig(
        QStringLiteral("[[device]]\naddress = 1\n[[device]]\naddress = 2\n[http]\nlisten = \"0.0.0.0:%1\"\n").arg(port), 100);
    // Bound before the gateway starts, or its first message, the readiness one, would have nowhere
    // to go.
    NotifySocket notify(folder_.filePath("notify"));
    ASSERT_TRUE(notify.Ok());

    QProcess gateway;
    // The test's own environment is the base and the service variables are added to it, so that
    // paths and library settings the program needs remain.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", folder_.filePath("notify"));
    environment.insert("WATCHDOG_USEC", "1000000");  // a ping at least every 250 ms
    // systemd sets this for each start of a service. Run with these variables, the gateway puts
    // priorities in front of its log lines, as checked at the end.
    environment.insert("INVOCATION_ID", "0123456789abcdef0123456789abcdef");
    gateway.setProcessEnvironment(environment);
    gateway.start(QString::fromUtf8(qh::built::CliProgram()), {"gateway", config});
    ASSERT_TRUE(gateway.waitForStarted(5000));

    ASSERT_TRUE(notify.WaitFor("READY=1", 15s));
    ASSERT_TRUE(notify.WaitFor("WATCHDOG=1", 5s));
    // A second ping shows that they repeat and that the first was not just part of the start.
    ASSERT_TRUE(notify.WaitFor("WATCHDOG=1", 5s));

    // A stalled loop: the process stopped. After what was already sent, silence.
    const pid_t pid = static_cast<pid_t>(gateway.processId());
    ::kill(pid, SIGSTOP);
    std::this_thread::sleep_for(200ms);  // a ping sent just before the stop may still be on its way
    notify.Drain();
    // At a ping every 250 ms, 2 s of silence are eight pings left out, far more than a delay would
    // explain.
    EXPECT_FALSE(notify.Next(2s)) << "a stopped loop must not ping";
    ::kill(pid, SIGCONT);
    // The process was only held, not ended, so the same loop goes on once it is continued.
    EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 5s)) << "pings resume with the loop";

    // A reload of the same file, framed as Type=notify-reload asks.
    ::kill(pid, SIGHUP);
    // Both fields must be in one message, the time right after the state: systemd uses it to tell
    // which reload is meant. Pings that arrive in between are passed over by `WaitFor`.
    EXPECT_TRUE(notify.WaitFor("RELOADING=1\nMONOTONIC_USEC=", 5s));
    // A new READY=1 after the reload tells systemd that it is done; the one from the start was
    // already taken above.
    EXPECT_TRUE(notify.WaitFor("READY=1", 5s));

    ::kill(pid, SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", 10s));
    ASSERT_TRUE(gateway.waitForFinished(10000));
    // Being stopped by SIGTERM is the normal end of a service, so it must not look like a failure.
    EXPECT_EQ(gateway.exitCode(), 0);
    const QString err = QString::fromUtf8(gateway.readAllStandardError());
    EXPECT_TRUE(err.contains("<6>polling 2 devices on ")) << err.toStdString();
    EXPECT_TRUE(err.contains("<6>all 2 devices: polls ")) << err.toStdString();
    EXPECT_TRUE(err.contains("<6>reloaded " + config + ": nothing changed\n")) << err.toStdString();
    // A listener anyone on the network can read is a warning, not news.
    EXPECT_TRUE(err.contains(QStringLiteral("<4>HTTP: warning: 0.0.0.0:%1 is not a loopback address").arg(port)))
        << err.toStdString();
}

TEST(GatewayUnit, SystemdVerifiesTheInstalledUnit) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    QFile unit(QString::fromUtf8(qh::built::GatewayUnit()));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QByteArray text = unit.readAll();
    // systemd puts the instance name in place of %i, so qh7421d-gateway@line1 reads line1.toml.
    // The unit's text is checked as shipped, before the program's path is replaced.
    EXPECT_TRUE(text.contains("ExecStart=/usr/bin/qh7421d-cli gateway /etc/qh7421d/gateway/%i.toml\n"));
    EXPECT_TRUE(text.contains("ExecReload=/bin/kill -HUP $MAINPID\n"));
    // The unit as installed, but running the program of this build.
    text.replace("/usr/bin/qh7421d-cli", qh::built::CliProgram());
    QTemporaryDir dir;
    // The file name has to carry an instance after the "@", or %i would have nothing to stand for.
    QFile instance(dir.filePath("qh7421d-gateway@line1.service"));
    ASSERT_TRUE(instance.open(QIODevice::WriteOnly));
    instance.write(text);
    instance.close();
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    // Manual pages named in the unit need not be installed here, so they are left out of the
    // check.
    verify.start(analyze, {"verify", "--man=no", instance.fileName()});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QByteArray output = verify.readAll();
    EXPECT_EQ(verify.exitCode(), 0) << output.toStdString();
    // systemd-analyze can print a warning, for a key it does not know for instance, and still exit
    // with 0, so the output has to be empty as well.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

}  // namespace
}  // namespace qh::test
