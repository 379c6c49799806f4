// The window on the Win32 serial control and the simulator behind COM1,
// driven through its widgets as the Linux window tests drive it: a first
// start without comm.set, "保存设置" for COM1 at 19200, the next start and
// "单次". Each text box is then cut from the window's own picture, drawn by
// Windows' font engine as on the screen, for the OCR check beside this
// program (scripts/windows/window-boxes.sh): QH_WINDOW_SHOTS names the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "app/frmMain.h"
#include "app/list_box.h"
#include "serial/serial_comm_control.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/window_language.h"
#include "tests/windows/win_test_ports.h"

namespace qh {
namespace {

using test::RecordingMessageBoxes;
using test::Tr;
using wintest::PortNumber;
using wintest::RunUntil;
using wintest::SensorBaud;
using wintest::SensorPort;

class WindowOnCom : public ::testing::Test {
protected:
    // The window as main() starts it, on the real control, in dir_.
    std::unique_ptr<frmMain> Start() {
        auto boxes = std::make_unique<RecordingMessageBoxes>();
        boxes_ = boxes.get();
        auto window = std::make_unique<frmMain>(new SerialCommControl(dir_.path(), nullptr), std::move(boxes),
                                                dir_.path());
        window->Form_Load();
        return window;
    }
    QByteArray CommSet() const {
        QFile file(dir_.filePath(QStringLiteral("comm.set")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    RecordingMessageBoxes* boxes_ = nullptr;  // owned by the window
};

int IndexOf(const ListBox& list, const QString& text) {
    for (int i = 0; i < list.ListCount(); ++i)
        if (list.List(i) == text) return i;
    return -1;
}

TEST_F(WindowOnCom, AFirstStartSaysThePortCouldNotBeOpened) {
    const auto window = Start();
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_EQ(boxes_->shown.front().text, Tr("请检查串口端口,串口端口%1无法打开!").arg(0));
    EXPECT_FALSE(window->PortReady);
}

TEST_F(WindowOnCom, SavedThenStartedAgainItQueriesTheSensorAndEveryBoxShowsItsText) {
    {
        const auto first = Start();
        const int port = IndexOf(*first->Combo1, SensorPort());
        const int rate = IndexOf(*first->Combo2, QString::number(SensorBaud()));
        ASSERT_GE(port, 0);
        ASSERT_GE(rate, 0);
        first->Combo1->SelectIndex(port);
        first->Combo2->SelectIndex(rate);
        first->cmdCom->click();
        EXPECT_EQ(CommSet().trimmed(), QStringLiteral("%1,%2").arg(PortNumber(SensorPort())).arg(SensorBaud()).toLatin1());
    }

    const auto window = Start();
    EXPECT_TRUE(boxes_->shown.empty()) << boxes_->Texts().join(u'\n').toStdString();
    ASSERT_TRUE(window->PortReady);
    window->comDoOnce->click();
    ASSERT_TRUE(RunUntil([&] { return window->txtValue[0]->text() == QStringLiteral("21.50"); }))
        << window->txtValue[0]->text().toStdString();
    EXPECT_EQ(window->txtValue[1]->text(), QStringLiteral("40.00"));
    EXPECT_EQ(window->FrontLamp(), window->imgConnected);

    const QString shots = qEnvironmentVariable("QH_WINDOW_SHOTS");
    if (shots.isEmpty()) return;
    ASSERT_TRUE(QDir().mkpath(shots));
    const QPixmap picture = window->grab();
    ASSERT_TRUE(picture.save(shots + QStringLiteral("/after-query.png")));
    // The box, where it lies in the window, and the text it holds now.
    const struct {
        const char* name;
        QLineEdit* box;
        const char* text;
    } boxes[] = {
        {"txtStationID", window->txtStationID, "1"},   {"txtFunID", window->txtFunID, "3"},
        {"txtStartID", window->txtStartID, "0"},       {"txtDataLength", window->txtDataLength, "2"},
        {"txtTimerSet", window->txtTimerSet, "1000"},  {"txtSetID0", window->txtSetID[0], "1"},
        {"txtSetID1", window->txtSetID[1], "1"},       {"txtTAdj", window->txtTAdj, "0"},
        {"txtHAdj", window->txtHAdj, "0"},             {"txtCommand", window->txtCommand, "01 03 00 00 00 02 C4 0B"},
    };
    QFile list(shots + QStringLiteral("/boxes.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->text().trimmed(), QString::fromUtf8(b.text)) << b.name;  // the command ends in a blank
        const QRect place(b.box->mapTo(window.get(), QPoint(0, 0)), b.box->size());
        ASSERT_TRUE(picture.copy(place).save(shots + QStringLiteral("/%1.png").arg(QLatin1String(b.name))));
        list.write(QByteArray(b.name) + ' ' + b.text + '\n');
    }
}

}  // namespace
}  // namespace qh
