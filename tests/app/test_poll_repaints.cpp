// What a poll repaints: the controls whose texts or lamps it changes, never
// a frame, whose border and caption would be drawn again (most of the
// window's CPU per poll, bench/window). The controls made opaque for it
// show the picture they showed while the frame was drawn behind them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMap>

#include "app/cycle_timer.h"
#include "support/window_harness.h"

namespace qh::test {
namespace {

const QByteArray kReply = QByteArray::fromHex("01 03 04 09 E2 11 94 54 66");

class PaintCounter final : public QObject {
public:
    QMap<QString, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched->objectName()];
        return false;
    }
};

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// One poll as Timer2 makes it: the request, then its reply (or none).
void Poll(WindowHarness& h, bool answered) {
    h.window->Timer2_Timer();
    Settle();
    if (answered) h.comm->Receive(kReply);
    Settle();
}

TEST(PollRepaints, PollsRepaintNoFrame) {
    WindowHarness h;
    h.StartedUp();
    h.window->show();
    Settle();
    PaintCounter counter;
    for (QGroupBox* frame : h.window->findChildren<QGroupBox*>()) frame->installEventFilter(&counter);
    for (QWidget* shown : {static_cast<QWidget*>(h.window->lblCounter), static_cast<QWidget*>(h.window->imgConnected)})
        shown->installEventFilter(&counter);

    Poll(h, true);  // the first request and reply fill the monitor's boxes
    counter.paints.clear();
    for (const bool answered : {true, true, false, true}) Poll(h, answered);

    EXPECT_EQ(h.window->txtValue[0]->text(), QStringLiteral("25.30"));
    // The polls were drawn: the counter and the lamp ...
    EXPECT_GT(counter.paints.value(QStringLiteral("lblCounter")), 0);
    EXPECT_GT(counter.paints.value(QStringLiteral("imgConnected")), 0);
    // ... and no frame behind them.
    for (QGroupBox* frame : h.window->findChildren<QGroupBox*>())
        EXPECT_EQ(counter.paints.value(frame->objectName()), 0) << frame->objectName().toStdString();
}

TEST(PollRepaints, TheOpaqueStatusControlsShowWhatWasBehindThem) {
    WindowHarness h;
    h.StartedUp();
    h.window->show();
    Settle();
    const QList<QWidget*> opaque{h.window->Picture2, h.window->lblCounter, h.window->lblErrCounter};
    // Each lamp in front in turn: red (start), yellow (request sent), green (reply).
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        if (step == 1) h.window->Timer2_Timer();
        if (step == 2) h.comm->Receive(kReply);
        Settle();
        for (QWidget* control : opaque) EXPECT_TRUE(control->autoFillBackground()) << control->objectName().toStdString();
        const QImage filled = h.window->grab().toImage();
        for (QWidget* control : opaque) control->setAutoFillBackground(false);
        const QImage seeThrough = h.window->grab().toImage();
        for (QWidget* control : opaque) control->setAutoFillBackground(true);
        EXPECT_TRUE(filled == seeThrough);
    }
}

}  // namespace
}  // namespace qh::test
