#pragma once
// The program's two roads to a command: its own plain one, and the commands'
// (commands_road, the commands without the front), held against each other.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/support/build_paths.h"

namespace qh::test {

// The program alone, without its commands: it does a plain command by itself
// or says that it cannot load them, and then has sent nothing.
class Alone {
public:
    Alone() {
        EXPECT_TRUE(dir_.isValid());
        setup_.program = dir_.filePath(QStringLiteral("qh7421d-cli"));
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(qh::built::CliProgram()), setup_.program));
    }
    CliRun Run(const QStringList& args) const { return RunCli(args, setup_); }
    const CliSetup& Setup() const { return setup_; }

private:
    QTemporaryDir dir_;
    CliSetup setup_;
};

// The commands' own road.
inline CliSetup CommandsRoad() {
    CliSetup setup;
    setup.program = QString::fromUtf8(qh::built::CommandsRoad());
    return setup;
}

// One command line, run on each road against a sensor of its own: the tail
// of a reply one run gave up on must not reach the next.
struct RoadCase {
    const char* name;
    std::vector<std::string> sim;
    QStringList args;  // after --port PORT, and --baud 9600 unless given
    int exitCode;
    bool alone;        // done by the program without its commands
};

// The program and the commands' road end alike, the same stdout, stderr and
// exit code once `steady` has masked what differs from run to run; so does
// the program alone, or, for what it leaves to the commands, it says that it
// cannot load them.
inline void ExpectBothRoadsAlike(const QString& command, const RoadCase& c, const Alone& alone,
                                 const std::function<QString(QString)>& steady) {
    SCOPED_TRACE(c.name);
    const auto run = [&](const std::function<CliRun(const QStringList&)>& program) {
        Sim sim(c.sim);
        QStringList args = QStringList{command, "--port", sim.Path()} + c.args;
        if (!args.contains(QStringLiteral("--baud"))) args += {"--baud", "9600"};
        CliRun done = program(args);
        done.err = steady(done.err.replace(sim.Path(), QStringLiteral("PORT")));
        done.out = steady(done.out.replace(sim.Path(), QStringLiteral("PORT")));
        return done;
    };
    const CliRun front = run([](const QStringList& args) { return RunCli(args); });
    const CliRun commands = run([](const QStringList& args) { return RunCli(args, CommandsRoad()); });
    EXPECT_EQ(front.exitCode, c.exitCode) << front.err.toStdString();
    EXPECT_EQ(front.exitCode, commands.exitCode);
    EXPECT_EQ(front.out.toStdString(), commands.out.toStdString());
    EXPECT_EQ(front.err.toStdString(), commands.err.toStdString());

    const CliRun own = run([&](const QStringList& args) { return alone.Run(args); });
    if (c.alone) {
        EXPECT_EQ(own.exitCode, c.exitCode) << own.err.toStdString();
        EXPECT_EQ(own.out.toStdString(), front.out.toStdString());
        EXPECT_EQ(own.err.toStdString(), front.err.toStdString());
    } else {
        EXPECT_EQ(own.exitCode, 4) << own.err.toStdString();
        EXPECT_TRUE(own.err.contains("its commands cannot be loaded")) << own.err.toStdString();
    }
}

}  // namespace qh::test
