#pragma once
// Shared pieces of the fault tests: the main window on the real serial
// control in a program folder of its own, the simulated sensor or a bare
// pseudo-terminal (PtyDevice) standing behind ports/COM3, and small
// measuring helpers.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLabel>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "serial/comm_control.h"
#include "support/process_figures.h"
#include "support/recording_boxes.h"
#include "tests/serial/pty_device.h"

namespace qh::test {

// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
void RunEventLoopFor(int ms);

// qh7421d-sim with its pseudo-terminal linked at a given path.
class SimOnLink {
public:
    ~SimOnLink() { Stop(); }
    // Starts it and waits until the link is in place.
    bool Start(const QString& link, const QStringList& extra = {});
    // SIGKILL: the device vanishes without a word, as when unplugged.
    void Kill();
    void Stop();

private:
    std::unique_ptr<QProcess> process_;
    QString link_;
};

// The window on a SerialCommControl in a temporary program folder, every
// OnComm event code recorded after the window has handled it.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString ProgramDir() const { return programDir_; }
    QString Port3Link() const;  // <program folder>/ports/COM3
    // Builds the window; programDir defaults to the temporary folder.
    void MakeWindow(const QString& programDir = QString());
    // comm.set 3,9600 and the Load event, as when the tool is started.
    void StartUp();
    // Links ports/COM3 to a path (a bare pseudo-terminal).
    bool LinkPort3(const QString& target);

    int EventsOf(int code) const;
    int FailureEvents() const;  // DeviceLost and IoError
    QLabel* Lamp() const { return window->FrontLamp(); }

    QTemporaryDir dir;
    SimOnLink sim;
    RecordingMessageBoxes* boxes = nullptr;  // owned by the window
    std::unique_ptr<frmMain> window;
    std::vector<int> events;
    // Called after the window has handled each event.
    std::function<void(int code)> afterEvent;

private:
    QString programDir_;
};

inline const QString kPortClosedMessage = QStringLiteral("打开串口出错，请确定串口是否已被占用");

}  // namespace qh::test
