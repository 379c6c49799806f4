// Drives query-and-reply cycles through the window and the real serial
// control against qh7421d-sim on a pseudo-terminal, as fast as the replies
// come: each reply starts the next query. Prints memory, open descriptors and
// Qt object counts after a warm-up and at the end.
//   bench_soak [cycles]    (default 100000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/frmMain.h"
#include "app/message_boxes.h"
#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"
#include "tests/support/process_figures.h"
#include "tests/support/build_paths.h"

namespace {

// Stands in for the real boxes so that no dialog waits for a click in an unattended run. Each
// message is counted, and a single one makes the run fail.
class CountingBoxes final : public qh::MessageBoxes {
public:
    int shown = 0;
    void Show(QWidget*, const QString& text, const QString&, qh::MessageIcon) override {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

using qh::test::OpenDescriptors;
using qh::test::RssKiB;

// The search for children is recursive, so an object left behind at any depth under the window
// raises the count between the two lines. Flushing shows the first line at once even when output
// goes to a file.
void PrintFigures(const char* when, long cycles, const qh::frmMain& window) {
    std::printf("%-6s cycles %7ld  RSS %6ld KiB  fds %3ld  Qt objects under the window %4lld  ErrCount %d\n", when,
                cycles, RssKiB(), OpenDescriptors(),
                static_cast<long long>(window.findChildren<QObject*>().size()), window.ErrCount);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is built, because the platform plugin is chosen there. A
    // value given by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long target = argc > 1 ? std::stol(argv[1]) : 100000;
    // A tenth of the run, at most 1000: 100000 cycles give 1000, 500 give 50. Below 10 cycles it
    // is 0, which the count never equals after its first increment, so no start line is printed.
    const long warmUp = std::min(1000L, target / 10);

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("ports");
    QProcess sim;
    sim.start(QString::fromUtf8(qh::built::SimProgram()), {"--link", QDir(dir.path()).filePath("ports/COM3"), "--fixed"});
    // A started process may not have its terminal ready, so its first output is awaited as well.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    QFile commSet(QDir(dir.path()).filePath("comm.set"));
    commSet.open(QIODevice::WriteOnly);
    // The 3 has to match the ports/COM3 link above. The file is closed before the control and the
    // window are made on the same directory.
    commSet.write("3,19200\r\n");
    commSet.close();

    auto boxes = std::make_unique<CountingBoxes>();
    // Ownership moves to the window below; this plain pointer stays valid as long as the window
    // does and serves to read the count at the end.
    CountingBoxes* shown = boxes.get();
    auto* comm = new qh::SerialCommControl(dir.path());
    qh::frmMain window(comm, std::move(boxes), dir.path());
    window.Form_Load();
    if (!comm->PortOpen()) {
        std::fprintf(stderr, "COM3 did not open: %s\n", qPrintable(comm->errorString()));
        return 1;
    }

    long cycles = 0;
    long resent = 0;
    long otherEvents = 0;
    long badReadings = 0;
    QElapsedTimer clock;
    QElapsedTimer sinceReply;
    sinceReply.start();

    // After the window has handled the reply: check it, start the next query.
    QObject::connect(comm, &qh::CommControl::OnComm, &window, [&] {
        // Qt calls direct slots in the order they were connected, so whatever the window connected
        // by the end of Form_Load has run before this.
        if (comm->CommEvent() != qh::CommEvents::Receive) {
            ++otherEvents;
            return;
        }
        ++cycles;
        sinceReply.restart();
        // The simulator runs with --fixed, so both texts must be the same after every reply and
        // can be compared exactly.
        if (window.txtValue[0]->text() != "25.30" || window.txtValue[1]->text() != "45.00") ++badReadings;
        if (cycles == warmUp) {
            PrintFigures("start", cycles, window);
            clock.start();
        }
        // Returns without a new query, which ends the chain; the event loop then stops.
        if (cycles >= target) {
            app.quit();
            return;
        }
        // Closes the loop: the reply to this query raises OnComm again.
        window.comDoOnce_Click();
    });
    // A reply that never comes (none is expected) would stall the run.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // Checked every 500 ms, so a stalled chain is restarted roughly 2 to 2.5 s after the last
        // reply. Restarting the clock gives the new query the same time to be answered.
        if (sinceReply.elapsed() < 2000) return;
        ++resent;
        sinceReply.restart();
        window.comDoOnce_Click();
    });
    watchdog.start(500);

    window.comDoOnce_Click();
    app.exec();

    // The clock starts at the end of the warm-up; if that was never reached it is invalid, and the
    // rate is printed as zero.
    const double seconds = clock.isValid() ? double(clock.elapsed()) / 1000.0 : 0.0;
    PrintFigures("end", cycles, window);
    std::printf("%ld cycles after warm-up in %.1f s (%.0f per second); resent %ld, other events %ld, "
                "wrong readings %ld, messages %d\n",
                cycles - warmUp, seconds, seconds > 0 ? double(cycles - warmUp) / seconds : 0.0, resent, otherEvents,
                badReadings, shown->shown);
    sim.terminate();
    sim.waitForFinished(5000);
    // Resent queries and other events are reported but do not fail the run.
    return cycles >= target && badReadings == 0 && shown->shown == 0 ? 0 : 1;
}
