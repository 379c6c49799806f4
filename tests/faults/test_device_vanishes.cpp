// The device goes away during cyclic polling and comes back.
#include <QLineEdit>
#include <QPushButton>

#include "app/list_box.h"
#include "faults/fault_support.h"
#include "serial/comm_control.h"

namespace qh::test {
namespace {

using DeviceVanishes = FaultTest;

TEST_F(DeviceVanishes, PollingStopsWithTheClosedPortMessageAndResumesWhenThePortIsPickedAgain) {
    ASSERT_TRUE(sim.Start(Port3Link()));
    MakeWindow();
    StartUp();
    ASSERT_TRUE(window->MSComm1->PortOpen());

    window->txtTimerSet->setText(QStringLiteral("50"));
    window->cmdOneM->click();
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) >= 3; }));
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
    EXPECT_EQ(window->txtValue[1]->text(), "45.00");

    sim.Kill();
    ASSERT_TRUE(WaitFor([&] { return !boxes->shown.empty(); }));
    EXPECT_EQ(boxes->Texts(), QStringList{kPortClosedMessage});
    // The loss itself is one event, counted like every other.
    EXPECT_EQ(FailureEvents(), 1);
    EXPECT_FALSE(window->MSComm1->PortOpen());
    EXPECT_FALSE(window->PortReady);
    EXPECT_EQ(Lamp(), window->imgNotConnected);
    // --fixed readings are never invalid: one count per event, on top of the 1 of "循环".
    EXPECT_EQ(window->ErrCount, 1 + static_cast<int>(events.size()));
    EXPECT_EQ(window->lblErrCounter->text(), QString::number(window->ErrCount));

    // The timer goes on ticking, silently: nothing counted, sent or shown.
    const QString polls = window->lblCounter->text();
    const std::size_t eventsSoFar = events.size();
    RunEventLoopFor(300);
    EXPECT_EQ(window->lblCounter->text(), polls);
    EXPECT_EQ(events.size(), eventsSoFar);
    EXPECT_EQ(boxes->shown.size(), 1u);

    // The device is back on the same link; picking the port again resumes polling.
    ASSERT_TRUE(sim.Start(Port3Link()));
    window->Combo1->SelectIndex(2);
    EXPECT_TRUE(window->MSComm1->PortOpen());
    EXPECT_TRUE(window->PortReady);
    const int repliesBefore = EventsOf(CommEvents::Receive);
    ASSERT_TRUE(WaitFor([&] { return EventsOf(CommEvents::Receive) >= repliesBefore + 3; }));
    EXPECT_GT(window->lblCounter->text().toInt(), polls.toInt());
    EXPECT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(FailureEvents(), 1);
    window->cmdStopOnce->click();
}

}  // namespace
}  // namespace qh::test
