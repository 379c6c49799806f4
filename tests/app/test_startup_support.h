#pragma once
// A main window on a fake serial control in a program folder of its own,
// with every message box recorded instead of shown.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "app/message_boxes.h"
#include "support/fake_comm_control.h"
#include "support/window_language.h"

namespace qh::test {

inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return;
    new QApplication(argc, argv);
    InstallWindowLanguage();
}

struct StartupBox {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
    bool windowVisible = false;  // was the window already on screen
    bool messageOpen = false;    // what the window said while the box was up
    QStringList callsBefore;     // serial calls made before the box
};

class RecordingBoxes final : public MessageBoxes {
public:
    RecordingBoxes(std::shared_ptr<std::vector<StartupBox>> shown, const FakeCommControl* comm)
        : shown_(std::move(shown)), comm_(comm) {}
    void Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon) override {
        auto* window = qobject_cast<frmMain*>(parent);
        shown_->push_back({text, title, icon, parent && parent->isVisible(), window && window->MessageOpen(),
                           comm_->calls});
    }

private:
    std::shared_ptr<std::vector<StartupBox>> shown_;
    const FakeCommControl* comm_;
};

struct Rig {
    QTemporaryDir dir;
    FakeCommControl* comm = nullptr;  // owned by the window
    std::shared_ptr<std::vector<StartupBox>> shown = std::make_shared<std::vector<StartupBox>>();
    std::unique_ptr<frmMain> window;

    // programDir: empty for a fresh temporary folder.
    explicit Rig(const QString& programDir = QString()) {
        EnsureApp();
        comm = new FakeCommControl;
        window = std::make_unique<frmMain>(comm, std::make_unique<RecordingBoxes>(shown, comm),
                                           programDir.isEmpty() ? dir.path() : programDir);
    }
    QString CommSetPath() const { return QDir(window->ProgramDir()).filePath("comm.set"); }
    void WriteCommSet(const QByteArray& bytes) const {
        QFile file(CommSetPath());
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QByteArray CommSetBytes() const {
        QFile file(CommSetPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A start-up from the given file, with the calls and boxes of start-up cleared.
    void StartFrom(const QByteArray& bytes) {
        WriteCommSet(bytes);
        window->Form_Load();
        comm->ClearCalls();
        shown->clear();
    }
};

}  // namespace qh::test
