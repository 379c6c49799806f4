// The window on the Win32 serial control and the simulator behind COM1,
// driven through its widgets as the Linux window tests drive it: a first
// start without comm.set, "保存设置" for COM1 at 19200, the next start and
// "单次". Each text box is then cut from the window's own picture, drawn by
// Windows' font engine as on the screen, for the OCR check beside this
// program (scripts/windows/window-boxes.sh): QH_WINDOW_SHOTS names the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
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

// The dark (text) pixels of a picture, where they lie and how many; the
// frames and borders are drawn lighter.
struct Ink {
    QRect place;
    int pixels = 0;
};

Ink InkOf(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    Ink ink;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (row[x] >= 100) continue;
            ink.place |= QRect(x, y, 1, 1);
            ++ink.pixels;
        }
    }
    return ink;
}

// The text drawn whole by Windows' font engine, without a clip.
QImage Whole(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(text) + 40, metrics.height() + 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(20, 10 + metrics.ascent()), text);
    return picture;
}

// Every caption of a frame or button, as the window draws it, is as wide
// and as tall as the same text drawn unclipped: none is cut by the rectangle
// the style keeps it in (Tahoma's closing parenthesis at a frame's caption,
// a descender at a button's foot).
TEST_F(WindowOnCom, EveryCaptionIsDrawnWhole) {
    // Wine has no Microsoft YaHei UI or SimSun; its stand-in draws the
    // Chinese captions lower than a Chinese Windows would.
    if (qEnvironmentVariable("QH_WINDOW_LANG") != QStringLiteral("en")) GTEST_SKIP() << "no Chinese Windows font under Wine";
    const auto window = Start();
    int seen = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QString text;
        QRect area = control->rect();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            text = frame->title();
            area.setHeight(QFontMetrics(frame->font()).height() + 2);  // the caption's rows, above the frame's inside
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            text = button->text();
        } else {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString() + ": " + text.toStdString());
        QImage picture(area.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        control->render(&picture, QPoint(), QRegion(area), QWidget::DrawWindowBackground);  // without the children
        const QImage unclipped = Whole(control->font(), text);
        const Ink drawn = InkOf(picture);
        const Ink whole = InkOf(unclipped);
        const QString shots = qEnvironmentVariable("QH_WINDOW_SHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots + QStringLiteral("/captions"))) {
            picture.save(shots + QStringLiteral("/captions/%1.png").arg(control->objectName()));
            unclipped.save(shots + QStringLiteral("/captions/%1-whole.png").arg(control->objectName()));
        }
        EXPECT_EQ(drawn.place.width(), whole.place.width());
        EXPECT_EQ(drawn.place.height(), whole.place.height());
        EXPECT_EQ(drawn.pixels, whole.pixels);
        ++seen;
    }
    EXPECT_EQ(seen, 14);
}

}  // namespace
}  // namespace qh
