// What every start of qh7421d-cli loads: only what a local read needs. The
// network lines, the gateway's libraries, MQTT and drawing are loaded by the
// runs that use them.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/cli/cli_run.h"

namespace qh::test {
namespace {

TEST(CliStart, LoadsNoLibraryThatOnlyOtherRunsNeed) {
    // The dynamic loader lists every object the program would load, as ldd does.
    QProcess listing;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    listing.setProcessEnvironment(env);
    listing.start(QStringLiteral(QH_CLI_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(listing.waitForFinished(20000));
    const QString loaded = QString::fromLocal8Bit(listing.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains(QLatin1String("libQt6Core"))) << loaded.toStdString();
    for (const char* name : {"libQt6Network", "libkrb5", "libsystemd", "libtomlplusplus", "libmosquitto", "libQt6Gui",
                             "libQt6Widgets", "libQt6Charts"})
        EXPECT_FALSE(loaded.contains(QLatin1String(name))) << name << " is loaded at every start:\n" << loaded.toStdString();
}

TEST(CliStart, ANetworkLineWithoutItsModuleIsAPortErrorThatSaysSo) {
    // A copy of the program alone in a folder: the module is nowhere it looks.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CliSetup setup;
    setup.program = dir.filePath(QStringLiteral("qh7421d-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QH_CLI_PROGRAM), setup.program));
    const CliRun run = RunCli({"read", "--port", "tcp://127.0.0.1:9"}, setup);
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("the network line module cannot be loaded"))) << run.err.toStdString();
}

}  // namespace
}  // namespace qh::test
