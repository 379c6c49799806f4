// The line's pauses end to end: the simulator stamps each reply's last byte
// (--stamps, on the clock all processes share), and a poll with --gap and
// --settle leaves the line quiet as long as asked, on both roads.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/cli/sim_line.h"
#include "tests/cli/two_roads.h"
#include "tests/support/sim_stamps.h"

namespace qh::test {
namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// One device, every second reply dropped: the retry after the lost one waits
// the gap after its timeout, and the first request the settle time after the
// line opened. Both only make the line quieter: lower bounds are what tell.
TEST(LinePauses, APollKeepsTheGapAfterATimeoutAndTheSettleTimeOnBothRoads) {
    const Alone alone;
    for (const CliSetup& setup : {alone.Setup(), CommandsRoad()}) {
        SCOPED_TRACE(setup.program.toStdString());
        QTemporaryDir folder;
        const std::string stamps = folder.filePath("stamps").toStdString();
        Sim sim({"--fixed", "--drop", "2", "--stamps", stamps});
        const std::int64_t startedNs = NowNs();
        const CliRun run = RunCli({"poll", "--port", sim.Path(), "--baud", "9600", "--interval", "1000", "--count", "2",
                                   "--timeout", "100", "--retries", "1", "--gap", "300", "--settle", "500"},
                                  setup);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("polls 2, answered 2, lost 0\n")) << run.err.toStdString();
        const std::vector<std::int64_t> replies = WaitForStamps(stamps, 2);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_GE(Ms(replies[0] - startedNs), 500) << "the settle time before the first request";
        // The second poll is due 1000 ms after the first request; its request
        // gets no reply and times out 100 ms later; the retry waits 300 ms
        // more. Without the gap the retry's reply would come some 1100 ms
        // after the first; the first reply's own latency is allowed for.
        EXPECT_GE(Ms(replies[1] - replies[0]), 1300) << "the gap after the timeout";
    }
}

// A bus: without the gap the second device's reply follows the first's
// within milliseconds; with it, every reply is at least the gap after the one
// before (the next request goes out no sooner than the gap after it).
TEST(LinePauses, APollOfABusLeavesTheGapBetweenEveryTwoRequests) {
    QTemporaryDir folder;
    const std::string stamps = folder.filePath("stamps").toStdString();
    Sim sim({"--address", "1,2,3", "--fixed", "--stamps", stamps});
    const CliRun run = RunCli({"poll", "--port", sim.Path(), "--baud", "9600", "--address", "1-3", "--interval", "1000",
                               "--count", "2", "--gap", "250"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("all 3 devices: polls 6, answered 6, lost 0")) << run.err.toStdString();
    const std::vector<std::int64_t> replies = WaitForStamps(stamps, 6);
    ASSERT_EQ(replies.size(), 6u);
    for (std::size_t i = 1; i < replies.size(); ++i)
        EXPECT_GE(Ms(replies[i] - replies[i - 1]), 250) << "reply " << i;
    EXPECT_GE(Ms(replies[2] - replies[0]), 500) << "two gaps within a round";
}

}  // namespace
}  // namespace qh::test
