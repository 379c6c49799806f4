// What every start of qh7421d-cli loads: the program itself no Qt (a plain
// read is done without it), its commands only what a local line needs. The
// network lines, the gateway's libraries, MQTT and drawing are loaded by the
// runs that use them.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/cli/cli_run.h"
#include "tests/support/cli_copy.h"
#include "tests/support/build_paths.h"

namespace qh::test {
namespace {

// The objects the dynamic loader would load for `program`, as ldd lists them.
QString LoadedObjects(const QString& program, const QStringList& args) {
    QProcess listing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    listing.setProcessEnvironment(env);
    listing.start(program, args);
    if (!listing.waitForFinished(20000)) return QString();
    return QString::fromLocal8Bit(listing.readAllStandardOutput());
}

TEST(CliStart, TheProgramLoadsNoQtAndItsCommandsNoLibraryThatOnlyOtherRunsNeed) {
    const QString program = LoadedObjects(QString::fromUtf8(qh::built::CliProgram()), {QStringLiteral("--version")});
    ASSERT_TRUE(program.contains(QLatin1String("libc.so"))) << program.toStdString();
    EXPECT_FALSE(program.contains(QLatin1String("libQt6"))) << "a plain read would load Qt:\n" << program.toStdString();

    // The module is listed through the dynamic loader's own ldd.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QString::fromUtf8(qh::built::CommandsModule())});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString commands = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(commands.contains(QLatin1String("libQt6Core"))) << commands.toStdString();
    for (const char* name : {"libQt6Network", "libkrb5", "libsystemd", "libtomlplusplus", "libmosquitto", "libQt6Gui",
                             "libQt6Widgets", "libQCustomPlotQt6", "libQt6PrintSupport", "libcpp-httplib", "libssl",
                             "libbrotli", "libyaml", "libcrypt.so"})
        EXPECT_FALSE(commands.contains(QLatin1String(name))) << name << " is loaded by every command:\n"
                                                              << commands.toStdString();
}

TEST(CliStart, ANetworkLineWithoutItsModuleIsAPortErrorThatSaysSo) {
    // A copy of the program with its commands alone in a folder: the network
    // module is nowhere it looks.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CliSetup setup;
    setup.program = CopyCliInto(dir.path());
    const CliRun run = RunCli({"read", "--port", "tcp://127.0.0.1:9"}, setup);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("the network line module cannot be loaded"))) << run.err.toStdString();
}

TEST(CliStart, WithoutItsCommandsTheProgramSaysWhereItLookedAndReadsNothing) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CliSetup setup;
    setup.program = dir.filePath(QStringLiteral("qh7421d-cli"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(qh::built::CliProgram()), setup.program));
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"read"}, QStringList{"poll", "--help"}}) {
        const CliRun run = RunCli(args, setup);
        EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("qh7421d-cli: its commands cannot be loaded: " + dir.path() +
                                       "/qh7421d-commands.so"))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliStart, AListenerWithoutItsModuleEndsTheStartAndSaysSo) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CliSetup setup;
    setup.program = CopyCliInto(dir.path());
    const CliRun run = RunCli({"poll", "--port", "/dev/null", "--count", "1", "--http", "127.0.0.1:9"}, setup);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("the HTTP listener's module cannot be loaded"))) << run.err.toStdString();
}

}  // namespace
}  // namespace qh::test
