// The measurement query ("单次"), cyclic querying ("循环", "停止") and the
// tick of Timer2.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdint>
#include <optional>
#include <string>

#include "app/cycle_timer.h"
#include "app/frmMain.h"
#include "app/message_boxes.h"
#include "engine/limits.h"
#include "protocol/frames.h"
#include "protocol/hex_text.h"
#include "protocol/numeric_text.h"
#include "serial/comm_control.h"

namespace qh {

namespace {

constexpr std::int64_t kLastPollCount = 65535;

// The poll counter label only ever holds decimal integer text written here;
// anything else counts as 0.
std::int64_t CounterValue(const QLabel* label) {
    bool ok = false;
    const std::int64_t value = label->text().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

void frmMain::comDoOnce_Click() {
    CmdText.clear();

    const std::string stationText = txtStationID->text().toStdString();  // UTF-8
    const std::string funText = txtFunID->text().toStdString();
    const std::string lengthText = txtDataLength->text().toStdString();
    const std::string startText = txtStartID->text().toStdString();
    const QString noTitle;

    if (!IsNumeric(stationText)) {
        MsgBox(tr("你输入的设备地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    if (!IsNumeric(funText)) {
        MsgBox(tr("你输入的功能码格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    if (!IsNumeric(lengthText)) {
        MsgBox(tr("你输入的数据长度格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    if (!IsNumeric(startText)) {
        MsgBox(tr("你输入的起始地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    // -1 stands in for a missing value so that it fails the range checks.
    const std::int64_t count = WholePart(lengthText).value_or(-1);
    if (count != 1 && count != 2) {
        MsgBox(tr("你输入的数据长度格式有误,正确的值应该为1-2!"), noTitle, MessageIcon::None);
        return;
    }
    const std::int64_t station = WholePart(stationText).value_or(-1);
    if (!IsByteValue(station)) {
        MsgBox(tr("你输入的设备地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    const std::int64_t function = RoundedValue(funText).value_or(-1);
    if (!IsByteValue(function)) {
        MsgBox(tr("你输入的功能码格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    const std::int64_t start = WholePart(startText).value_or(-1);
    if (!IsByteValue(start)) {
        MsgBox(tr("你输入的起始地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }

    txtState->clear();

    // From here on every step is best effort: a refused step is skipped.
    if (!MSComm1->PortOpen()) {
        MsgBox(tr("打开串口出错，请确定串口是否已被占用"), noTitle, MessageIcon::None);
        LightRed();
        PortReady = false;
        return;
    }

    LightYellow();

    StopReceiving();

    Frame frame = MeasurementQueryContent(static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function),
                                          static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(count));
    SealFrame(frame);

    ReplyLen = MeasurementReplyLen(static_cast<std::uint8_t>(count));
    if (!MSComm1->SetRThreshold(ReplyLen)) { /* skipped */ }
    ReplyKind = kMeasurementReply;

    if (!SendFrame(frame)) { /* skipped: the command is still shown */ }

    CmdText = QString::fromStdString(CommandText(frame));
    txtCommand->setText(CmdText);
}

void frmMain::cmdOneM_Click() {
    lblCounter->setText(QStringLiteral("1"));
    ErrCount = 1;
    lblErrCounter->setText(QStringLiteral("1"));

    const std::string intervalText = txtTimerSet->text().toStdString();
    const std::optional<std::int64_t> whole = WholePart(intervalText);
    if (!whole || *whole < kShortestIntervalMs || *whole > kLongestIntervalMs) {
        MsgBox(tr("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"), QString(),
               MessageIcon::None);
        return;
    }

    // The check takes the whole part, the interval the rounded value:
    // 60000.7 passes and ticks every 60001 ms.
    Timer2->SetInterval(static_cast<int>(RoundedValue(intervalText).value_or(*whole)));
    Timer2->SetEnabled(true);
}

void frmMain::cmdStopOnce_Click() {
    Timer2->SetEnabled(false);
}

void frmMain::Timer2_Timer() {
    // Ticks are held back while one of our message boxes is open: a box that
    // fails its check during cyclic polling is shown once, not stacked anew
    // at every tick behind the first one.
    if (MessageOpen()) return;

    if (!IsNumeric(txtDataLength->text().toStdString())) {
        txtDataLength->setText(QStringLiteral("1"));
    }
    if (CounterValue(lblCounter) > kLastPollCount) {
        lblCounter->setText(QStringLiteral("0"));
    }
    if (!PortReady) return;

    lblCounter->setText(QString::number(CounterValue(lblCounter) + 1));
    comDoOnce_Click();
}

}  // namespace qh
