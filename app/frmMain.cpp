/*
 * Builds the tool's main window and joins its widgets, serial control and poll timer to their
 * handlers. The constructor creates the controls at fixed pixel positions, then the session, then
 * takes over the serial control, and connects the handlers last, so that they meet finished
 * controls. Requests start from the buttons or from Timer2's ticks, and serial events come back
 * through OnComm. Some state lives in the widgets themselves: the lamp in front is the status, and
 * the counter's text is the poll count. Messages pass through MsgBox, whose flag holds back the
 * ticks.
 */
#include "app/frmMain.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/cycle_timer.h"
#include "app/icons.h"
#include "app/list_box.h"
#include "app/message_boxes.h"
#include "app/session_actions.h"
#include "app/window_session.h"
#include "app/slash_line.h"
#include "serial/comm_control.h"
#include "serial/comm_set.h"
#include "ports/port_survey.h"
#ifdef Q_OS_WIN
#include "app/system_menu.h"
#endif

namespace qh {

namespace {

const QColor kRed(255, 0, 0);
const QColor kPanelGrey(224, 224, 224);

// The system's interface font at the size the pixel-placed controls are made for.
QFont InterfaceFont(const QFont& systemFont) {
    QFont font = systemFont;
    font.setPointSize(9);
    return font;
}

// "宋体" where it exists, else a CJK font that covers the read-out digits.
QFont ReadoutFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    // At 96 dpi this is 36 * 96 / 72 = 48 pixels, inside the 61 pixel high read-out boxes.
    font.setPointSize(36);
    font.setWeight(QFont::Normal);
    return font;
}

// "Perpetua Titling MT" where it exists, else a serif face.
QFont UnitFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Perpetua Titling MT"), QStringLiteral("DejaVu Serif"),
                      QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")});
    font.setStyleHint(QFont::Serif);
    font.setPointSize(18);
    font.setWeight(QFont::Light);
    return font;
}

// Works on a copy of the widget's palette, so the other colour roles keep their values. WindowText
// is the role a QLabel draws its text with; a QLineEdit uses Text and would not change.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

// place is relative to in, and controls put into the frame are in turn relative to the frame:
// txtTAdj at (120, 24) in Frame8 at (400, 256) lands at (520, 280) in the window.
QGroupBox* MakeFrame(QWidget* in, const QString& name, const QString& caption, QRect place) {
    auto* frame = new QGroupBox(caption, in);
    frame->setObjectName(name);
    frame->setGeometry(place);
    return frame;
}

QLabel* MakeLabel(QWidget* in, const QString& name, const QString& caption, QRect place) {
    auto* label = new QLabel(caption, in);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// accessible: the name a screen reader gives the box, from the label beside it.
QLineEdit* MakeText(QWidget* in, const QString& name, const QString& text, QRect place, bool centred,
                    const QString& accessible) {
    auto* box = new QLineEdit(text, in);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    box->setTextMargins(0, 0, 0, 0);
    box->setAccessibleName(accessible);
    return box;
}

QPushButton* MakeButton(QWidget* in, const QString& name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, in);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

QLabel* MakeLamp(QWidget* in, const QString& name, const QColor& colour, QRect place, const QString& tip) {
    auto* lamp = new QLabel(in);
    lamp->setObjectName(name);
    lamp->setGeometry(place);
    lamp->setPixmap(LampPixmap(colour));
    lamp->setScaledContents(true);  // each image is stretched to its own size
    lamp->setToolTip(tip);
    return lamp;
}

}  // namespace

// comm and boxes must not be null: comm is dereferenced here, boxes_ in MsgBox. No port is opened
// yet; Form_Load does that later by selecting the saved port, which works only through the Combo1
// connection made here.
frmMain::frmMain(CommControl* comm, std::unique_ptr<MessageBoxes> boxes, QString programDir, QWidget* parent)
    : QWidget(parent), MSComm1(comm), boxes_(std::move(boxes)), programDir_(std::move(programDir)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("QH7421DTarvex温湿度传感器工具软件V11.11.12"));
    setWindowIcon(ProgramIcon());
    // CustomizeWindowHint drops the default title bar hints, so only the listed buttons appear and
    // there is none to maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(InterfaceFont(font()));
    // Captions sit in the frame's top border.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                 " left: 6px; padding: 0px 1px; }"));
    // No layouts: every control keeps its place and size whatever the window's size.
    resize(652, 462);

    BuildControls();

    // The session's messages go through MsgBox, so they too set messageOpen_ and hold back the
    // polling ticks.
    session_ = new WindowSession(this, [this](const QString& text) { MsgBox(text, QString(), MessageIcon::Exclamation); });
    // A read-out's own menu (copy, select all) gets the session's entries below.
    for (QLineEdit* readOut : txtValue) {
        // With this policy the line edit emits a signal instead of opening its own menu;
        // ShowSessionMenu then recreates the standard entries.
        readOut->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(readOut, &QWidget::customContextMenuRequested, this,
                [this, readOut](const QPoint& at) { ShowSessionMenu(readOut->mapToGlobal(at), readOut); });
    }

    // As a child, comm is from now on deleted together with the window, so the caller must not
    // delete it.
    MSComm1->setParent(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));
    Timer2 = new CycleTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->SetEnabled(true);  // enabled, but silent until it is given an interval

    connect(Combo1, &ListBox::Click, this, &frmMain::Combo1_Click);
    // Mappings may change while the window is open: named afresh at each drop-down.
    ShowPortDevices();
    connect(Combo1, &ListBox::PopupOpening, this, &frmMain::ShowPortDevices);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::cmdCom_Click);
    connect(comDoOnce, &QPushButton::clicked, this, &frmMain::comDoOnce_Click);
    connect(cmdOneM, &QPushButton::clicked, this, &frmMain::cmdOneM_Click);
    connect(cmdStopOnce, &QPushButton::clicked, this, &frmMain::cmdStopOnce_Click);
    connect(cmdReadAdd, &QPushButton::clicked, this, &frmMain::cmdReadAdd_Click);
    connect(cmdChangeID, &QPushButton::clicked, this, &frmMain::cmdChangeID_Click);
    connect(Timer2, &CycleTimer::Timer, this, &frmMain::Timer2_Timer);
    connect(MSComm1, &CommControl::OnComm, this, &frmMain::MSComm1_OnComm);
}

// Children are deleted by ~QWidget, after this class's own members such as boxes_ are gone. A
// signal sent at that stage would otherwise run a handler that uses those members.
frmMain::~frmMain() {
    // The port is released with its control; no event may reach a half-destroyed window.
    MSComm1->disconnect(this);
    Timer2->disconnect(this);
}

// Creation order matters: among siblings a later widget lies above an earlier one, and the Tab key
// visits the controls in the order they were made. Moving a line can change both.
void frmMain::BuildControls() {
    // Correction values
    Frame8 = MakeFrame(this, "Frame8", tr("显示修正值"), {400, 256, 241, 81});
    txtTAdj = MakeText(Frame8, "txtTAdj", "0", {120, 24, 49, 18}, true, tr("温度误差校正值", "accessible name"));
    txtHAdj = MakeText(Frame8, "txtHAdj", "0", {120, 48, 49, 18}, true, tr("湿度误差校正值", "accessible name"));
    Label10 = MakeLabel(Frame8, "Label10", tr("温度误差校正值"), {16, 24, 97, 17});
    Label11 = MakeLabel(Frame8, "Label11", tr("湿度误差校正值"), {16, 48, 97, 17});

    // Device address tools
    Frame12 = MakeFrame(this, "Frame12", tr("设备ID修改操作(子功能号0x0B )"), {400, 144, 241, 97});
    cmdReadAdd = MakeButton(Frame12, "cmdReadAdd", tr("读地址"), {144, 56, 57, 17});
    // Index 0 holds the current address and index 1 the new one. cmdChangeID_Click reads both, and
    // AddressReply overwrites index 0 with the answering device's address.
    txtSetID[0] = MakeText(Frame12, "txtSetID(0)", "1", {48, 32, 29, 18}, false, tr("原设备地址", "accessible name"));
    txtSetID[1] = MakeText(Frame12, "txtSetID(1)", "1", {112, 32, 29, 18}, false, tr("目标设备地址", "accessible name"));
    cmdChangeID = MakeButton(Frame12, "cmdChangeID", tr("执行"), {144, 32, 57, 17});
    Label2_13 = MakeLabel(Frame12, "Label2(13)", tr("地址值范围为：1-249"), {8, 56, 121, 17});
    SetTextColour(Label2_13, kRed);
    // Made after the boxes, this label would cover them and keep clicks from them: it spans x 8 to
    // 112, while txtSetID(0) takes 48 to 76.
    Label2_7 = MakeLabel(Frame12, "Label2(7)", tr("将地址       改为"), {8, 32, 105, 17});
    {
        // The seven blanks must leave room for txtSetID(0): half-width blanks
        // as in the classic Chinese interface font, not the narrow ones of a
        // proportional face.
        QFont font = Label2_7->font();
        font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Mono")});
        Label2_7->setFont(font);
    }
    // The sentence's label lies under its two boxes.
    Label2_7->lower();
    Label2_13->lower();

    // Observation boxes
    Frame1 = MakeFrame(this, "Frame1", tr("二次开发命令观察窗口"), {8, 344, 633, 89});
    txtState = new QPlainTextEdit(Frame1);
    txtState->setObjectName(QStringLiteral("txtState"));
    txtState->setGeometry(8, 40, 617, 41);
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtState->setAccessibleName(tr("二次开发命令观察窗口", "accessible name"));
    txtCommand = MakeText(Frame1, "txtCommand", QString(), {64, 16, 305, 21}, false, tr("发送命令:", "accessible name"));
    Label7 = MakeLabel(Frame1, "Label7", tr("发送命令:"), {8, 16, 57, 17});

    // Port settings
    Frame5 = MakeFrame(this, "Frame5", tr("串口设置"), {0, 0, 389, 44});
    QStringList ports;
    // Row and port number differ by one: row 0 is COM1, row 3 is COM4. TakeChosenPort and
    // ShowPortDevices count on it, so the list must start at 1 and have no gaps.
    for (int i = 1; i <= kListedPortCount; ++i) ports << QStringLiteral("COM%1").arg(i);
    Combo1 = new ListBox(ports, QStringLiteral("COM4"), Frame5);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(48, 16, 73, 20);
    Combo1->setAccessibleName(tr("串口号", "accessible name"));
    cmdCom = MakeButton(Frame5, "cmdCom", tr("保存设置"), {304, 15, 73, 25});
    // cmdCom_Click converts the chosen text with toShort, so an entry must be a plain number of at
    // most 32767. A text such as 38400 would come out as 0.
    Combo2 = new ListBox({"4800", "9600", "14400", "19200"}, QStringLiteral("19200"), Frame5);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(176, 16, 73, 20);
    Combo2->setAccessibleName(tr("波特率", "accessible name"));
    Label3 = MakeLabel(Frame5, "Label3", tr("串口号"), {8, 16, 41, 17});
    Label5_2 = MakeLabel(Frame5, "Label5(2)", tr("波特率"), {136, 16, 41, 17});

    // Measurement query
    Frame11 = MakeFrame(this, "Frame11", tr("数据查询操作"), {400, 56, 241, 81});
    // Read only when cmdOneM_Click starts the cycle; an edit during polling changes nothing until
    // the next start.
    txtTimerSet = MakeText(Frame11, "txtTimerSet", "1000", {112, 24, 41, 18}, false, tr("定时时长(ms)", "accessible name"));
    comDoOnce = MakeButton(Frame11, "comDoOnce", tr("单次"), {24, 48, 53, 25});
    cmdOneM = MakeButton(Frame11, "cmdOneM", tr("循环"), {104, 48, 53, 25});
    cmdStopOnce = MakeButton(Frame11, "cmdStopOnce", tr("停止"), {184, 48, 41, 25});
    Label8_4 = MakeLabel(Frame11, "Label8(4)", tr("定时时长(ms)"), {24, 24, 81, 17});
    Label8_4->lower();

    // Read-outs
    Frame2 = MakeFrame(this, "Frame2", tr("观察窗"), {0, 104, 393, 233});
    PictureShow = new QFrame(Frame2);
    PictureShow->setObjectName(QStringLiteral("PictureShow"));
    PictureShow->setGeometry(8, 16, 377, 209);
    PictureShow->setFrameStyle(QFrame::Box | QFrame::Plain);
    PictureShow->setLineWidth(1);
    {
        QPalette pal = PictureShow->palette();
        pal.setColor(QPalette::Window, kPanelGrey);
        PictureShow->setPalette(pal);
        // Without this a child widget lets its parent's background through, and the grey would not
        // be painted.
        PictureShow->setAutoFillBackground(true);
    }
    txtValue[1] = MakeText(PictureShow, "txtValue(1)", "0", {112, 96, 193, 61}, true, tr("湿度值", "accessible name"));
    txtValue[0] = MakeText(PictureShow, "txtValue(0)", "0", {112, 16, 193, 61}, true, tr("温度值", "accessible name"));
    for (QLineEdit* readout : txtValue) readout->setFont(ReadoutFont());
    // These indices do not match those of txtValue: 0 and 3 are the units of temperature and
    // humidity, 2 and 1 their captions.
    lblDanWei[3] = MakeLabel(PictureShow, "lblDanWei(3)", QStringLiteral("%"), {312, 128, 33, 33});
    lblDanWei[1] = MakeLabel(PictureShow, "lblDanWei(1)", tr("湿度值"), {8, 112, 97, 33});
    lblDanWei[2] = MakeLabel(PictureShow, "lblDanWei(2)", tr("温度值"), {8, 32, 97, 33});
    lblDanWei[0] = MakeLabel(PictureShow, "lblDanWei(0)", QStringLiteral("℃"), {312, 48, 33, 33});
    for (QLabel* unit : lblDanWei) unit->setFont(UnitFont());  // labels stay transparent: the grey shows
    SetTextColour(lblDanWei[3], kRed);
    SetTextColour(lblDanWei[0], kRed);
    SetTextColour(lblDanWei[1], Qt::black);
    SetTextColour(lblDanWei[2], Qt::black);

    // Request boxes
    Frame10 = MakeFrame(this, "Frame10", tr("MODBUS设置"), {0, 48, 385, 49});
    // Form_Load replaces this 2 by 1 once comm.set has given complete settings, and AddressReply
    // later writes the answering device's address here.
    txtStationID = MakeText(Frame10, "txtStationID", "2", {56, 24, 33, 18}, true, tr("设备地址", "accessible name"));
    txtStartID = MakeText(Frame10, "txtStartID", "0", {240, 24, 33, 18}, true, tr("超始地址", "accessible name"));
    txtDataLength = MakeText(Frame10, "txtDataLength", "2", {336, 24, 33, 18}, true, tr("数据长度", "accessible name"));
    txtFunID = MakeText(Frame10, "txtFunID", "3", {152, 24, 33, 18}, true, tr("功 能 码", "accessible name"));
    // Label8(0) spans x 8 to 64 while txtStationID starts at 56, so the stacking order decides
    // which of them shows there.
    Label8[0] = MakeLabel(Frame10, "Label8(0)", tr("设备地址"), {8, 24, 57, 17});
    Label8[1] = MakeLabel(Frame10, "Label8(1)", tr("超始地址"), {192, 24, 57, 17});
    Label8[2] = MakeLabel(Frame10, "Label8(2)", tr("数据长度"), {288, 24, 49, 17});
    Label8[3] = MakeLabel(Frame10, "Label8(3)", tr("功 能 码"), {104, 24, 57, 17});
    // Labels a little wider than their gap lie under the boxes.
    for (QLabel* label : Label8) label->lower();

    // Status lamp and counters
    Frame6 = MakeFrame(this, "Frame6", tr("运行状态指示"), {400, 0, 241, 41});
    Picture2 = new QWidget(Frame6);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(8, 16, 60, 17);
    // Filled with the colour that lies behind anyway: a lamp raised at each
    // poll then repaints only itself, not the frame and its caption.
    Picture2->setAutoFillBackground(true);
    // Made back to front: red ends up in front.
    const QString lampTip = tr("数据采集通讯状态指示");
    // The three lamps share one corner, so raising one of them is all it takes to switch the
    // status.
    imgConnected = MakeLamp(Picture2, "imgConnected", QColor(0, 200, 0), {24, 0, 16, 16}, lampTip);
    ImgYellow = MakeLamp(Picture2, "ImgYellow", QColor(240, 200, 0), {24, 0, 16, 16}, lampTip);
    imgNotConnected = MakeLamp(Picture2, "imgNotConnected", QColor(230, 0, 0), {24, 0, 15, 16}, lampTip);
    // This text is the poll counter itself: Timer2_Timer parses it, adds 1 and writes it back.
    // From 65536 the next tick resets it to 0 and, with PortReady set, counts on to 1.
    lblCounter = MakeLabel(Frame6, "lblCounter", "0", {152, 16, 49, 17});
    lblCounter->setAlignment(Qt::AlignCenter);
    lblCounter->setToolTip(tr("测试统计"));
    Line1 = new SlashLine({144, 16}, {136, 32}, Frame6);
    Line1->setObjectName(QStringLiteral("Line1"));
    lblErrCounter = MakeLabel(Frame6, "lblErrCounter", "0", {80, 16, 57, 17});
    lblErrCounter->setAlignment(Qt::AlignCenter);
    lblErrCounter->setToolTip(tr("误码率"));
    // As the lamps: a count changed at each poll repaints only its label;
    // the slash, whose end lies in the event count's last column, stays drawn.
    for (QLabel* counter : {lblCounter, lblErrCounter}) counter->setAutoFillBackground(true);
    // lblErrCounter covers x 80 to 136 and is made after the slash, so its filled background would
    // paint over the slash's end at x 136.
    Line1->raise();

    Label4 = MakeLabel(this, "Label4", tr("提示：请先选择串口号和波特率并保存设置，再进行数据查询或设备地址修改。"),
                       {8, 440, 529, 17});
}

// The stacking order is the only record of the status. Qt keeps child widgets in that order and
// raise() moves one to the end, so searching backwards meets the front lamp first.
QLabel* frmMain::FrontLamp() const {
    const QObjectList& stack = Picture2->children();  // back to front
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (*it == imgNotConnected || *it == ImgYellow || *it == imgConnected) return static_cast<QLabel*>(*it);
    }
    return nullptr;
}

void frmMain::LightRed() { imgNotConnected->raise(); }
void frmMain::LightYellow() { ImgYellow->raise(); }
void frmMain::LightGreen() { imgConnected->raise(); }

// The flag is up exactly while Show runs. Ticks that Timer2_Timer drops in that time are not made
// up later.
void frmMain::MsgBox(const QString& text, const QString& title, MessageIcon icon) {
    messageOpen_ = true;
    boxes_->Show(this, text, title, icon);
    messageOpen_ = false;
}

void frmMain::ShowPortDevices() {
    for (int i = 0; i < Combo1->ListCount(); ++i) {
        Combo1->setItemData(i, DescribePort(i + 1, programDir_).device, Qt::ToolTipRole);
    }
}

// Gets the events that child controls leave unhandled as well as those on the background. The null
// argument gives a menu with the session's entries alone.
void frmMain::contextMenuEvent(QContextMenuEvent* event) {
    // From the key the menu opens over the control that has the focus.
    const QWidget* focused = focusWidget();
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard && focused
                          ? focused->mapToGlobal(focused->rect().center())
                          : event->globalPos();
    ShowSessionMenu(at, nullptr);
}

// When over is null or no line edit, the cast yields null and the menu starts empty. For a
// read-out the session's entries follow the standard ones, behind a separator.
void frmMain::ShowSessionMenu(const QPoint& globalPos, QWidget* over) {
    auto* readOut = qobject_cast<QLineEdit*>(over);
    QMenu* menu = readOut ? readOut->createStandardContextMenu() : new QMenu(this);
    menu->setObjectName(QStringLiteral("sessionMenu"));
    // popup() returns while the menu is still open, so it cannot be deleted here; this attribute
    // frees it when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (readOut) menu->addSeparator();
    session_->Actions()->AddTo(menu);
    menu->popup(globalPos);
}

#ifdef Q_OS_WIN
// A show event comes each time the window appears, also when it is restored after being minimised;
// the flag keeps the entries from being added twice.
void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (systemMenuAdded_) return;
    systemMenuAdded_ = true;
    AddToSystemMenu(this, session_->Actions()->All());
}

// Sees the window's native messages before Qt handles them. Returning true ends the handling of a
// chosen session entry; everything else must go on to QWidget.
bool frmMain::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "windows_generic_MSG" && TriggerSystemMenuCommand(message, session_->Actions()->All())) {
        *result = 0;
        return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

QString frmMain::CommSetPath() const { return QDir(programDir_).filePath(QStringLiteral("comm.set")); }

}  // namespace qh
