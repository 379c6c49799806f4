// The window as built: every control's container, place, size and caption,
// the look details the handlers and the user rely on, and a fixed layout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "app/cycle_timer.h"
#include "app/list_box.h"
#include "app/slash_line.h"
#include "test_startup_support.h"

namespace qh::test {
namespace {

// A row of the expected layout. The geometry is relative to the parent named by "in", not to the
// window: txtValue(0) at 112,16 in PictureShow, itself at 8,16 in Frame2, lies at 120,32 in
// Frame2.
struct Place {
    const char* name;
    const char* in;
    QRect geometry;
    const char* caption;  // title, text or placeholder; nullptr: none to check
};

// Captions are source texts and go through Tr before they are compared. The two combo boxes expect
// their placeholder, since nothing is selected yet; 19200 is also a real entry of Combo2, but not
// the current one.
const Place kPlaces[] = {
    {"Frame8", "frmMain", {400, 256, 241, 81}, "显示修正值"},
    {"txtTAdj", "Frame8", {120, 24, 49, 18}, "0"},
    {"txtHAdj", "Frame8", {120, 48, 49, 18}, "0"},
    {"Label10", "Frame8", {16, 24, 97, 17}, "温度误差校正值"},
    {"Label11", "Frame8", {16, 48, 97, 17}, "湿度误差校正值"},
    {"Frame12", "frmMain", {400, 144, 241, 97}, "设备ID修改操作(子功能号0x0B )"},
    {"cmdReadAdd", "Frame12", {144, 56, 57, 17}, "读地址"},
    {"txtSetID(0)", "Frame12", {48, 32, 29, 18}, "1"},
    {"txtSetID(1)", "Frame12", {112, 32, 29, 18}, "1"},
    {"cmdChangeID", "Frame12", {144, 32, 57, 17}, "执行"},
    {"Label2(13)", "Frame12", {8, 56, 121, 17}, "地址值范围为：1-249"},
    {"Label2(7)", "Frame12", {8, 32, 105, 17}, "将地址       改为"},
    {"Frame1", "frmMain", {8, 344, 633, 89}, "二次开发命令观察窗口"},
    {"txtState", "Frame1", {8, 40, 617, 41}, ""},
    {"txtCommand", "Frame1", {64, 16, 305, 21}, ""},
    {"Label7", "Frame1", {8, 16, 57, 17}, "发送命令:"},
    {"Frame5", "frmMain", {0, 0, 389, 44}, "串口设置"},
    {"Combo1", "Frame5", {48, 16, 73, 20}, "COM4"},
    {"cmdCom", "Frame5", {304, 15, 73, 25}, "保存设置"},
    {"Combo2", "Frame5", {176, 16, 73, 20}, "19200"},
    {"Label3", "Frame5", {8, 16, 41, 17}, "串口号"},
    {"Label5(2)", "Frame5", {136, 16, 41, 17}, "波特率"},
    {"Frame11", "frmMain", {400, 56, 241, 81}, "数据查询操作"},
    {"txtTimerSet", "Frame11", {112, 24, 41, 18}, "1000"},
    {"comDoOnce", "Frame11", {24, 48, 53, 25}, "单次"},
    {"cmdOneM", "Frame11", {104, 48, 53, 25}, "循环"},
    {"cmdStopOnce", "Frame11", {184, 48, 41, 25}, "停止"},
    {"Label8(4)", "Frame11", {24, 24, 81, 17}, "定时时长(ms)"},
    {"Frame2", "frmMain", {0, 104, 393, 233}, "观察窗"},
    {"PictureShow", "Frame2", {8, 16, 377, 209}, nullptr},
    {"txtValue(1)", "PictureShow", {112, 96, 193, 61}, "0"},
    {"txtValue(0)", "PictureShow", {112, 16, 193, 61}, "0"},
    {"lblDanWei(3)", "PictureShow", {312, 128, 33, 33}, "%"},
    {"lblDanWei(1)", "PictureShow", {8, 112, 97, 33}, "湿度值"},
    {"lblDanWei(2)", "PictureShow", {8, 32, 97, 33}, "温度值"},
    {"lblDanWei(0)", "PictureShow", {312, 48, 33, 33}, "℃"},
    {"Frame10", "frmMain", {0, 48, 385, 49}, "MODBUS设置"},
    {"txtStationID", "Frame10", {56, 24, 33, 18}, "2"},
    {"txtStartID", "Frame10", {240, 24, 33, 18}, "0"},
    {"txtDataLength", "Frame10", {336, 24, 33, 18}, "2"},
    {"txtFunID", "Frame10", {152, 24, 33, 18}, "3"},
    {"Label8(0)", "Frame10", {8, 24, 57, 17}, "设备地址"},
    {"Label8(1)", "Frame10", {192, 24, 57, 17}, "超始地址"},
    {"Label8(2)", "Frame10", {288, 24, 49, 17}, "数据长度"},
    {"Label8(3)", "Frame10", {104, 24, 57, 17}, "功 能 码"},
    {"Frame6", "frmMain", {400, 0, 241, 41}, "运行状态指示"},
    {"Picture2", "Frame6", {8, 16, 60, 17}, nullptr},
    {"imgNotConnected", "Picture2", {24, 0, 15, 16}, nullptr},
    {"ImgYellow", "Picture2", {24, 0, 16, 16}, nullptr},
    {"imgConnected", "Picture2", {24, 0, 16, 16}, nullptr},
    {"lblCounter", "Frame6", {152, 16, 49, 17}, "0"},
    {"Line1", "Frame6", {136, 16, 9, 17}, nullptr},
    {"lblErrCounter", "Frame6", {80, 16, 57, 17}, "0"},
    {"Label4", "frmMain", {8, 440, 529, 17}, nullptr},
};

// Finds the visible text by trying the widget classes in turn. None of these classes derives from
// another, so the order of the casts does not matter. A widget of another class gives a null
// string, which is why such rows carry nullptr as their caption.
QString Caption(const QWidget* w) {
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    // With no current entry currentText() is empty, so the placeholder is what the user sees.
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentIndex() < 0 ? c->placeholderText() : c->currentText();
    return {};
}

// GoogleTest builds a new fixture for each test, so each one starts from a newly built window and
// may change it freely. The member rig has to stay declared before w, because w is bound to the
// window that rig holds and members are initialised in declaration order.
class WindowLook : public ::testing::Test {
protected:
    Rig rig;
    frmMain& w = *rig.window;
    // The search goes through all levels below the window, so a control is found whatever frame it
    // sits in. A name that does not exist gives nullptr.
    QWidget* Find(const char* name) { return w.findChild<QWidget*>(QString::fromUtf8(name)); }
};

// Checking the parent's name gives the geometry its meaning, since equal coordinates in another
// frame would be another place. A missing control ends the test at once because the following
// lines dereference it; a wrong place or caption is reported and the loop goes on.
TEST_F(WindowLook, EveryControlInItsPlaceWithItsCaption) {
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        QWidget* control = Find(p.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(p.in));
        EXPECT_EQ(control->geometry(), p.geometry);
        if (p.caption) {
            EXPECT_EQ(Caption(control), Tr(p.caption));
        }
    }
}

// A lookup by name and the member pointer must lead to the same object. Otherwise the other tests
// here, which use both ways, could check one control while the handlers work on another.
TEST_F(WindowLook, ControlsAreTheHandlersMembers) {
    EXPECT_EQ(Find("txtValue(0)"), w.txtValue[0]);
    EXPECT_EQ(Find("txtValue(1)"), w.txtValue[1]);
    EXPECT_EQ(Find("txtSetID(0)"), w.txtSetID[0]);
    EXPECT_EQ(Find("txtSetID(1)"), w.txtSetID[1]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Find(QStringLiteral("lblDanWei(%1)").arg(i).toUtf8()), w.lblDanWei[i]);
        // The array covers Label8(0) to Label8(3), which sit in Frame10. Label8(4) belongs to
        // Frame11 and has a member of its own, checked below.
        EXPECT_EQ(Find(QStringLiteral("Label8(%1)").arg(i).toUtf8()), w.Label8[i]);
    }
    EXPECT_EQ(Find("Label2(13)"), w.Label2_13);
    EXPECT_EQ(Find("Label2(7)"), w.Label2_7);
    EXPECT_EQ(Find("Label5(2)"), w.Label5_2);
    EXPECT_EQ(Find("Label8(4)"), w.Label8_4);
    EXPECT_EQ(w.MSComm1, rig.comm);
    // As a QObject child of the window, the port object is deleted together with it.
    EXPECT_EQ(w.MSComm1->parent(), &w);
}

TEST_F(WindowLook, Window) {
    EXPECT_EQ(w.windowTitle(), Tr("QH7421DTarvex温湿度传感器工具软件V11.11.12"));
    EXPECT_EQ(w.size(), QSize(652, 462));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_NE(w.minimumSize(), w.maximumSize());  // an ordinary sizing border
    EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());
    // A pixmap of 32 by 32 alone could have been scaled from another size; this asks for the size
    // to be present in the icon itself.
    EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(32, 32)));
}

// Geometry is recorded once and compared after growing, shrinking and returning to the built size.
// The list holds every descendant widget, including inner ones such as scroll bars, but not the
// window itself. Both lists share their order, so index i means the same widget in each.
TEST_F(WindowLook, ResizingMovesAndGrowsNothing) {
    // Qt holds back resize events for a hidden widget until it is shown, so without this call the
    // loop would not exercise the resizing.
    w.show();
    QList<QRect> before;
    const QList<QWidget*> all = w.findChildren<QWidget*>();
    for (QWidget* c : all) before << c->geometry();
    for (QSize size : {QSize(1000, 800), QSize(200, 150), QSize(652, 462)}) {
        w.resize(size);
        // Layout requests are posted events; they must run before the geometry is read.
        QCoreApplication::processEvents();
        for (int i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->geometry(), before[i]) << all[i]->objectName().toStdString();
        }
    }
}

// The state straight after construction, before any start-up code runs. A handler that relies on
// these zeros and empty values depends on the constructor setting them.
TEST_F(WindowLook, InitialState) {
    EXPECT_EQ(w.CommNum, 0);
    EXPECT_EQ(w.CommRate, 0);
    EXPECT_EQ(w.HiByte, 0);
    EXPECT_EQ(w.LoByte, 0);
    EXPECT_FALSE(w.PortReady);
    EXPECT_TRUE(w.CmdText.isEmpty());
    EXPECT_EQ(w.ReplyKind, 0);
    EXPECT_EQ(w.ReplyLen, 0);
    EXPECT_EQ(w.ErrCount, 0);
    EXPECT_FALSE(w.MessageOpen());
    EXPECT_TRUE(rig.comm->calls.isEmpty());  // the port stays closed until start-up
}

TEST_F(WindowLook, LampsStackedRedYellowGreenFromTheFront) {
    const QObjectList stack = w.Picture2->children();  // back to front
    // Fatal because the indices below need three entries. It also keeps other children out of
    // Picture2, where they could cover a lamp or shift the order.
    ASSERT_EQ(stack.size(), 3);
    EXPECT_EQ(stack[2], w.imgNotConnected);
    EXPECT_EQ(stack[1], w.ImgYellow);
    EXPECT_EQ(stack[0], w.imgConnected);
    // The lamps overlap at the same corner, so the front one is the lamp the user sees.
    EXPECT_EQ(w.FrontLamp(), w.imgNotConnected);
    for (QLabel* lamp : {w.imgNotConnected, w.ImgYellow, w.imgConnected}) {
        EXPECT_EQ(lamp->toolTip(), Tr("数据采集通讯状态指示"));
        ASSERT_FALSE(lamp->pixmap().isNull());
        EXPECT_EQ(lamp->pixmap().size(), QSize(16, 16));
        // Scaling fits the 16 by 16 picture to its label; imgNotConnected is only 15 pixels wide
        // and would otherwise cut it off.
        EXPECT_TRUE(lamp->hasScaledContents());
    }
}

TEST_F(WindowLook, CountersAndLine) {
    EXPECT_EQ(w.lblCounter->toolTip(), Tr("测试统计"));
    EXPECT_EQ(w.lblErrCounter->toolTip(), Tr("误码率"));
    EXPECT_EQ(w.lblCounter->alignment(), Qt::AlignCenter);
    EXPECT_EQ(w.lblErrCounter->alignment(), Qt::AlignCenter);
    // Both ends are in the coordinates of Frame6. They agree with the widget's rectangle in
    // kPlaces when both end pixels are counted: 144 - 136 + 1 = 9 wide and 32 - 16 + 1 = 17 high.
    EXPECT_EQ(w.Line1->From(), QPoint(144, 16));
    EXPECT_EQ(w.Line1->To(), QPoint(136, 32));
    EXPECT_FALSE(w.Label4->text().isEmpty());
}

TEST_F(WindowLook, TextBoxes) {
    for (QLineEdit* centred : {w.txtTAdj, w.txtHAdj, w.txtValue[0], w.txtValue[1], w.txtStationID, w.txtStartID,
                               w.txtDataLength, w.txtFunID}) {
        // The mask drops the vertical bits, which a line edit also carries and which would make a
        // plain comparison fail.
        EXPECT_EQ(centred->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << centred->objectName().toStdString();
    }
    for (QLineEdit* left : {w.txtSetID[0], w.txtSetID[1], w.txtTimerSet, w.txtCommand}) {
        EXPECT_EQ(left->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << left->objectName().toStdString();
    }
    for (QLineEdit* box : w.findChildren<QLineEdit*>()) {
        // An editable combo box owns an inner line edit; such a box is not one of the window's own
        // text boxes.
        if (qobject_cast<QComboBox*>(box->parentWidget())) continue;
        EXPECT_FALSE(box->isReadOnly()) << box->objectName().toStdString();
        EXPECT_FALSE(box->accessibleName().isEmpty()) << box->objectName().toStdString();
    }
    EXPECT_FALSE(w.txtState->isReadOnly());
    EXPECT_EQ(w.txtState->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The second argument tells this text apart from the visible label with the same wording, so
    // the two can be translated separately.
    EXPECT_EQ(w.txtValue[0]->accessibleName(), Tr("温度值", "accessible name"));
    EXPECT_EQ(w.txtValue[1]->accessibleName(), Tr("湿度值", "accessible name"));
    EXPECT_EQ(w.txtState->accessibleName(), Tr("二次开发命令观察窗口", "accessible name"));
    EXPECT_EQ(w.txtCommand->accessibleName(), Tr("发送命令:", "accessible name"));
    EXPECT_EQ(w.txtTAdj->accessibleName(), Tr("温度误差校正值", "accessible name"));
    EXPECT_EQ(w.txtStationID->accessibleName(), Tr("设备地址", "accessible name"));
}

TEST_F(WindowLook, ReadOutPanel) {
    // The colour and the fill flag are both needed: a child widget does not paint the Window
    // colour of its palette by itself.
    EXPECT_EQ(w.PictureShow->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_TRUE(w.PictureShow->autoFillBackground());
    for (QLineEdit* readout : w.txtValue) {
        EXPECT_EQ(readout->font().pointSize(), 36);
        EXPECT_EQ(readout->font().weight(), QFont::Normal);
        // Only asks that the family is in the list, which leaves room for fallback fonts beside
        // it.
        EXPECT_TRUE(readout->font().families().contains(QStringLiteral("宋体")));
    }
    for (QLabel* unit : w.lblDanWei) {
        EXPECT_EQ(unit->font().pointSize(), 18);
        EXPECT_EQ(unit->font().weight(), QFont::Light);
        EXPECT_FALSE(unit->autoFillBackground());  // the grey shows through
    }
    const QColor red(255, 0, 0);
    // Units are red and names are black. The indices do not follow the layout: 0 and 3 are the
    // units of temperature and humidity, while 1 names humidity and 2 names temperature.
    EXPECT_EQ(w.lblDanWei[0]->palette().color(QPalette::WindowText), red);
    EXPECT_EQ(w.lblDanWei[3]->palette().color(QPalette::WindowText), red);
    EXPECT_EQ(w.lblDanWei[1]->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(w.lblDanWei[2]->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(w.Label2_13->palette().color(QPalette::WindowText), red);
}

TEST_F(WindowLook, ListsAndTimer) {
    ASSERT_EQ(w.Combo1->ListCount(), 16);
    // List() counts from zero and the ports from one, so entry 0 is COM1 and entry 15 is COM16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.Combo1->List(i), QStringLiteral("COM%1").arg(i + 1));
    EXPECT_EQ(w.Combo2->ListCount(), 4);
    EXPECT_EQ(w.Combo2->List(0), "4800");
    EXPECT_EQ(w.Combo2->List(3), "19200");
    EXPECT_EQ(w.Combo1->ListIndex(), -1);
    EXPECT_EQ(w.Combo2->ListIndex(), -1);
    EXPECT_FALSE(w.Combo1->isEditable());
    EXPECT_FALSE(w.Combo2->isEditable());
    // The timer is enabled from the start but idle, because its interval is zero. Giving it a
    // positive interval is then enough to start the cycle.
    EXPECT_TRUE(w.Timer2->Enabled());
    EXPECT_EQ(w.Timer2->Interval(), 0);
    EXPECT_FALSE(w.Timer2->IsTicking());
}

}  // namespace
}  // namespace qh::test
