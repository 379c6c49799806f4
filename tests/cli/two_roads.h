#pragma once
// The program's two roads to a command: its own plain one, and the commands'
// (QH_COMMANDS_ROAD, the commands without the front), held against each other.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/cli/cli_run.h"

namespace qh::test {

// The program alone, without its commands: it does a plain command by itself
// or says that it cannot load them, and then has sent nothing.
class Alone {
public:
    Alone() {
        EXPECT_TRUE(dir_.isValid());
        setup_.program = dir_.filePath(QStringLiteral("qh7421d-cli"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QH_CLI_PROGRAM), setup_.program));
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
    setup.program = QStringLiteral(QH_COMMANDS_ROAD);
    return setup;
}

}  // namespace qh::test
