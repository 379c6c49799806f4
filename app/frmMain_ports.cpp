// Start-up, port selection and the settings file.
#include <limits>

#include "serial/comm_set.h"
#include "app/frmMain.h"
#include "app/list_box.h"
#include "app/message_boxes.h"
#include "serial/comm_control.h"

#include <QLineEdit>

namespace qh {

namespace {

QString LineSettings(std::int16_t rate) { return QString::number(rate) + QStringLiteral(",N,8,1"); }

bool FitsInt16(int value) {
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

void frmMain::Form_Load() {
    const auto startupFailed = [this] {
        MsgBox(tr("请检查串口端口,串口端口%1无法打开!").arg(CommNum),
               tr("KWPN系统出错提示"), MessageIcon::None);
        PortReady = false;
    };

    const CommSetFields saved = ReadCommSet(CommSetPath());
    if (saved.port) CommNum = *saved.port;
    if (saved.rate) CommRate = *saved.rate;
    if (!saved.Complete()) return startupFailed();

    txtStationID->setText(QStringLiteral("1"));

    if (!MSComm1->SetCommPort(CommNum)) return startupFailed();

    // Prepared while the port is still closed.
    if (!MSComm1->SetInputMode(1)) return startupFailed();
    if (!MSComm1->SetInputLen(0)) return startupFailed();
    if (!MSComm1->SetInBufferCount(0)) return startupFailed();
    if (!MSComm1->SetOutBufferCount(0)) return startupFailed();
    if (!MSComm1->SetSThreshold(0)) return startupFailed();
    if (!MSComm1->SetRThreshold(1)) return startupFailed();

    CommRate = EffectiveRate(CommRate);
    if (!MSComm1->SetSettings(LineSettings(CommRate))) return startupFailed();

    for (int i = 0; i < Combo2->ListCount(); ++i) {
        if (Combo2->List(i).toInt() == CommRate) Combo2->SelectIndex(i);
    }

    // Selecting the saved port raises Combo1_Click, which opens it.
    const QString savedPort = QStringLiteral("COM") + QString::number(CommNum);
    for (int i = 0; i < Combo1->ListCount(); ++i) {
        if (Combo1->List(i) == savedPort) {
            Combo1->SelectIndex(i);
            break;
        }
    }
}

// The first steps of both port handlers: close the open port, then give the
// control the port chosen in the list and take its number back. False when
// no port is chosen (the user has been told). Best effort like the handlers.
bool frmMain::TakeChosenPort() {
    if (MSComm1->PortOpen()) {
        if (!MSComm1->SetPortOpen(false)) { /* skipped */ }
    }
    if (Combo1->ListIndex() < 0) {
        MsgBox(tr("请选择端口"), QString(), MessageIcon::None);
        return false;
    }
    if (!MSComm1->SetCommPort(Combo1->ListIndex() + 1)) { /* skipped */ }
    if (FitsInt16(MSComm1->CommPort())) {
        CommNum = static_cast<std::int16_t>(MSComm1->CommPort());
    }
    return true;
}

// Every step is best effort: one the control refuses is skipped.
void frmMain::Combo1_Click() {
    if (!TakeChosenPort()) return;
    // The rate read or last saved, not the baud list's entry.
    if (!MSComm1->SetSettings(LineSettings(CommRate))) { /* skipped */ }
    if (MSComm1->PortOpen()) return;
    if (!MSComm1->SetPortOpen(true)) { /* skipped: the next query finds the port closed */ }
    OpenOnComm();
    PortReady = true;
}

// Every step is best effort; only a failed write of comm.set is reported.
void frmMain::cmdCom_Click() {
    if (!TakeChosenPort()) return;
    // Nothing selected in the baud list (a first start, a saved rate it does
    // not hold): the rate it shows, its empty text, so that the rate saved
    // and applied is the one on screen.
    const QString rate = Combo2->ListIndex() < 0 ? Combo2->EmptyText() : Combo2->List(Combo2->ListIndex());
    CommRate = static_cast<std::int16_t>(rate.toShort());
    if (!MSComm1->SetSettings(LineSettings(CommRate))) { /* skipped */ }

    if (MSComm1->PortOpen()) {
        MsgBox(tr("所选的串行端口已被其他设备所使用!"), tr("系统信息"), MessageIcon::Exclamation);
        return;
    }
    if (!MSComm1->SetPortOpen(true)) { /* skipped: the next query finds the port closed */ }
    OpenOnComm();
    PortReady = true;

    if (!WriteCommSet(CommSetPath(), CommNum, CommRate)) {
        MsgBox(tr("串口设置保存失败：无法写入 comm.set 文件!"), tr("系统提示"), MessageIcon::None);
        return;
    }
    MsgBox(tr("串口设置保存成功"), tr("系统提示"), MessageIcon::None);
}

void frmMain::OpenOnComm() {
    if (!MSComm1->SetRThreshold(1)) { /* skipped */ }
    if (!MSComm1->SetInputMode(1)) { /* skipped */ }
}

}  // namespace qh
