#include "faults/fault_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <unistd.h>

#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"
#include "tests/support/build_paths.h"

namespace qh::test {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        usleep(1000);
    }
    return true;
}

void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- the simulated sensor ---

bool SimOnLink::Start(const QString& link, const QStringList& extra) {
    Stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    link_ = link;
    process_->start(QString::fromUtf8(qh::built::SimProgram()), QStringList{"--link", link, "--fixed"} + extra);
    if (!process_->waitForStarted(5000)) return false;
    if (!process_->waitForReadyRead(5000)) return false;
    const QByteArray device = process_->readLine().trimmed();  // the pty it serves
    // The link is placed before the path is printed.
    return device.startsWith("/dev/") && QFile::symLinkTarget(link) == QString::fromLocal8Bit(device);
}

void SimOnLink::Kill() {
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
    // A killed simulator leaves its link behind, dangling; it was ours, and
    // the simulator never replaces a link it finds.
    QFile::remove(link_);
}

void SimOnLink::Stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

// --- the window ---

void FaultTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    programDir_ = dir.path();
    ASSERT_TRUE(QDir(programDir_).mkpath("ports"));
}

void FaultTest::TearDown() {
    window.reset();
    sim.Stop();
}

QString FaultTest::Port3Link() const { return QDir(programDir_).filePath("ports/COM3"); }

void FaultTest::MakeWindow(const QString& programDir) {
    if (!programDir.isEmpty()) programDir_ = programDir;
    auto recorder = std::make_unique<RecordingMessageBoxes>();
    boxes = recorder.get();
    auto* comm = new SerialCommControl(programDir_);
    window = std::make_unique<frmMain>(comm, std::move(recorder), programDir_);
    // Connected after the window's own handler, so it sees the outcome.
    QObject::connect(comm, &CommControl::OnComm, window.get(), [this, comm] {
        events.push_back(comm->CommEvent());
        if (afterEvent) afterEvent(comm->CommEvent());
    });
}

void FaultTest::StartUp() {
    QFile file(QDir(programDir_).filePath("comm.set"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3,9600\r\n");
    file.close();
    window->Form_Load();
}

bool FaultTest::LinkPort3(const QString& target) {
    QFile::remove(Port3Link());
    return QFile::link(target, Port3Link());
}

int FaultTest::EventsOf(int code) const {
    int n = 0;
    for (int e : events) n += e == code;
    return n;
}

int FaultTest::FailureEvents() const { return EventsOf(CommEvents::DeviceLost) + EventsOf(CommEvents::IoError); }

}  // namespace qh::test
