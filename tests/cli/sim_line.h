#pragma once
// The simulated sensor started for one test, with its pseudo-terminal's path.

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/sim/sim_process.h"

namespace qh::test {

struct Sim {
    explicit Sim(const std::vector<std::string>& args) {
        std::string error;
        started = process.Start(args, error);
        EXPECT_TRUE(started) << error;
    }
    QString Path() const { return QString::fromStdString(process.DevicePath()); }
    sim::test::SimProcess process;
    bool started = false;
};

}  // namespace qh::test
