#pragma once
// The main window on a FakeCommControl and RecordingMessageBoxes, for
// handler tests. The offscreen QApplication is created on first use.

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

#include "app/frmMain.h"
#include "support/fake_comm_control.h"
#include "support/recording_boxes.h"
#include "support/window_language.h"

namespace qh::test {

inline void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "handler_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept for the whole test program
    InstallWindowLanguage();
}

struct WindowHarness {
    WindowHarness() {
        EnsureApplication();
        auto recorder = std::make_unique<RecordingMessageBoxes>();
        boxes = recorder.get();
        comm = new FakeCommControl;
        window = std::make_unique<frmMain>(comm, std::move(recorder), dir.path());
    }

    // As after a normal start-up: device address 1, port open and ready, no
    // calls recorded yet.
    void StartedUp() {
        window->txtStationID->setText(QStringLiteral("1"));
        comm->portOpen = true;
        window->PortReady = true;
        comm->ClearCalls();
    }

    QTemporaryDir dir;
    FakeCommControl* comm = nullptr;        // owned by the window
    RecordingMessageBoxes* boxes = nullptr; // owned by the window
    std::unique_ptr<frmMain> window;
};

}  // namespace qh::test
