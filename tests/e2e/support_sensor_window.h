#pragma once
// The whole road for end-to-end tests: the simulated sensor in its own
// process, linked as ports/COM1 in a program folder of its own, and the main
// window on the real serial control, started up from comm.set "1,19200".

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "support/recording_boxes.h"

namespace qh::e2e {

// What the window showed right after it handled one receive event.
struct HandledReply {
    QString state;   // txtState
    QString value0;  // txtValue(0)
    QString value1;  // txtValue(1)
};

class SensorWindow {
public:
    SensorWindow();
    ~SensorWindow();
    SensorWindow(const SensorWindow&) = delete;
    SensorWindow& operator=(const SensorWindow&) = delete;

    // Starts the simulator with simOptions, writes comm.set and runs Form_Load.
    bool Start(const QStringList& simOptions, QString& error);

    frmMain& Window() { return *window_; }
    test::RecordingMessageBoxes& Boxes() { return *boxes_; }

    const std::vector<HandledReply>& Replies() const { return replies_; }
    int ReceiveEvents() const { return static_cast<int>(replies_.size()); }
    int OtherEvents() const { return otherEvents_; }
    // Polls since "循环": lblCounter counts from 1.
    int Polls() const;

private:
    QTemporaryDir dir_;
    QProcess sim_;
    test::RecordingMessageBoxes* boxes_ = nullptr;  // owned by the window
    std::unique_ptr<frmMain> window_;
    std::vector<HandledReply> replies_;
    int otherEvents_ = 0;
};

// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the event loop for about ms milliseconds.
void RunFor(int ms);

}  // namespace qh::e2e
