/*
 * Runs the main window against a simulator process and records what the window shows after each
 * receive event. Start brings things up in a fixed order: simulator and its link, comm.set,
 * window, event recorder, then Form_Load, which opens the port. Everything runs on one thread, so
 * replies arrive only while an event loop turns; tests therefore wait with WaitUntil or RunFor
 * rather than sleeping.
 */
#include "support_sensor_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"
#include "tests/support/build_paths.h"

namespace qh::e2e {

namespace {

// QApplication keeps references to argc and argv for its whole life, hence the statics. The
// offscreen platform is a default that a value already set in the environment overrides.
void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept for the whole test program
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

SensorWindow::SensorWindow() { EnsureApplication(); }

SensorWindow::~SensorWindow() {
    window_.reset();  // closes the port before the pty goes away
    if (sim_.state() != QProcess::NotRunning) {
        sim_.terminate();
        // Gives the simulator five seconds to end by itself before it is killed.
        if (!sim_.waitForFinished(5000)) sim_.kill();
    }
}

bool SensorWindow::Start(const QStringList& simOptions, QString& error) {
    const QDir folder(dir_.path());
    const QString link = folder.filePath(QStringLiteral("ports/COM1"));
    sim_.setProgram(QString::fromUtf8(qh::built::SimProgram()));
    sim_.setArguments(QStringList{QStringLiteral("--link"), link} + simOptions);
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start();
    // The first stdout line comes after the link is in place.
    if (!sim_.waitForStarted(5000) || !WaitUntil([this] { return sim_.canReadLine(); }, 10000)) {
        error = QStringLiteral("the simulator did not start: ") + sim_.errorString();
        return false;
    }
    // Takes the announcement line out of the buffer; its text does not matter, just its arrival.
    sim_.readLine();
    if (!QFile::exists(link)) {
        error = QStringLiteral("no link at ") + link;
        return false;
    }
    if (!WriteFile(folder.filePath(QStringLiteral("comm.set")), "1,19200\r\n")) {
        error = QStringLiteral("cannot write comm.set");
        return false;
    }

    auto boxes = std::make_unique<test::RecordingMessageBoxes>();
    // The pointer is taken before the move below empties boxes. It stays usable for as long as the
    // window lives.
    boxes_ = boxes.get();
    window_ = std::make_unique<frmMain>(new SerialCommControl(dir_.path()), std::move(boxes), dir_.path());
    // Connected after the window's own handler, so it sees what that handler left.
    QObject::connect(window_->MSComm1, &CommControl::OnComm, window_.get(), [this] {
        if (window_->MSComm1->CommEvent() != CommEvents::Receive) {
            ++otherEvents_;
            return;
        }
        replies_.push_back({window_->txtState->toPlainText(), window_->txtValue[0]->text(),
                            window_->txtValue[1]->text()});
    });

    // Called after the connection is made, so events raised during start-up are recorded too.
    window_->Form_Load();
    if (!boxes_->shown.empty() || !window_->PortReady || !window_->MSComm1->PortOpen()) {
        error = QStringLiteral("start-up did not open COM1: ") + boxes_->Texts().join(QStringLiteral(" | ")) +
                QStringLiteral(" ") + window_->MSComm1->errorString();
        return false;
    }
    return true;
}

// A label showing 41 means 40 polls.
int SensorWindow::Polls() const { return window_->lblCounter->text().toInt() - 1; }

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Looks once more after the deadline, so a condition that came true during the last nap
        // still counts.
        if (deadline.hasExpired()) return done();
        // Events are handled while the loop waits for the next look.
        QEventLoop nap;
        QTimer::singleShot(2, &nap, &QEventLoop::quit);
        nap.exec();
    }
    return true;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace qh::e2e
