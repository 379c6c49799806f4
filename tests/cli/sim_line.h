#pragma once
// The simulated sensor started for one test, and the port the program under
// test names it by.
//
// The same tables also run against the Windows build under Wine
// (tests/windows): QH_WINE_COM1_LINK is then the link that Wine's COM1 leads
// to. Naming a simulator points the link at its terminal and gives "COM1";
// when the test ends the link leads back where it led before.

#include <QString>
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/sim/sim_process.h"

namespace qh::test {

// The port for `sim`: its terminal's path, or COM1 leading to it under Wine.
inline QString PortOf(const sim::test::SimProcess& sim) {
    const QByteArray link = qgetenv("QH_WINE_COM1_LINK");
    if (link.isEmpty()) return QString::fromStdString(sim.DevicePath());
    // A new link renamed over the old one: Wine never finds COM1 missing.
    const std::filesystem::path path(link.toStdString());
    const std::filesystem::path next(path.string() + ".next");
    std::error_code ignored;
    std::filesystem::remove(next, ignored);
    std::filesystem::create_symlink(sim.DevicePath(), next);
    std::filesystem::rename(next, path);
    return QStringLiteral("COM1");
}

// Restores COM1's link under Wine when the test that moved it ends.
class Com1Keeper {
public:
    Com1Keeper() {
        const QByteArray link = qgetenv("QH_WINE_COM1_LINK");
        if (link.isEmpty()) return;
        link_ = link.toStdString();
        std::error_code error;
        before_ = std::filesystem::read_symlink(link_, error);
    }
    ~Com1Keeper() {
        if (link_.empty() || before_.empty()) return;
        std::error_code ignored;
        const std::filesystem::path next(link_.string() + ".next");
        std::filesystem::remove(next, ignored);
        std::filesystem::create_symlink(before_, next, ignored);
        std::filesystem::rename(next, link_, ignored);
    }
    Com1Keeper(const Com1Keeper&) = delete;
    Com1Keeper& operator=(const Com1Keeper&) = delete;

private:
    std::filesystem::path link_;
    std::filesystem::path before_;
};

struct Sim {
    explicit Sim(const std::vector<std::string>& args) {
        std::string error;
        started = process.Start(args, error);
        EXPECT_TRUE(started) << error;
    }
    QString Path() const { return PortOf(process); }
    Com1Keeper keeper;  // first made, last gone: the link leads back after the simulator stops
    sim::test::SimProcess process;
    bool started = false;
};

}  // namespace qh::test
