// The device address tools: "读地址", "执行" and the handling of their reply.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdint>
#include <string>

#include "app/frmMain.h"
#include "app/message_boxes.h"
#include "protocol/frames.h"
#include "protocol/hex_text.h"
#include "protocol/numeric_text.h"
#include "serial/comm_control.h"

namespace qh {

void frmMain::cmdReadAdd_Click() {
    txtState->clear();
    ReplyKind = kAddressReply;
    CmdText.clear();

    StopReceiving();

    Frame frame = ReadAddressContent();
    SealFrame(frame);

    ReplyLen = kReadAddressReplyLen;
    CmdText = QString::fromStdString(CommandText(frame));
    // Armed one short of ReplyLen: only the first byte of the reply is used.
    if (!MSComm1->SetRThreshold(kReadAddressThreshold)) { /* skipped */ }
    txtCommand->setText(CmdText);

    SendAddressRequest(frame);
}

void frmMain::cmdChangeID_Click() {
    const std::string currentText = txtSetID[0]->text().toStdString();  // UTF-8
    const std::string nextText = txtSetID[1]->text().toStdString();
    const QString noTitle;

    if (!IsNumeric(currentText)) {
        MsgBox(tr("你输入的原设备地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    if (!IsNumeric(nextText)) {
        MsgBox(tr("你输入的目标设备地址格式有误!"), noTitle, MessageIcon::None);
        return;
    }
    CmdText.clear();
    // -1 stands in for a missing value so that it fails the range checks.
    const std::int64_t next = WholePart(nextText).value_or(-1);
    if (next < 0 || next > kHighestSettableAddress) {
        MsgBox(tr("请指定正确的设备地址，正确值范围为0-249!"), noTitle, MessageIcon::None);
        return;
    }
    const std::int64_t current = WholePart(currentText).value_or(-1);
    if (!IsByteValue(current)) {
        MsgBox(tr("你输入的原设备地址超出范围，正确值范围为0-255!"), noTitle, MessageIcon::None);
        return;
    }

    ReplyKind = kAddressReply;
    txtState->clear();

    StopReceiving();

    Frame frame = ChangeAddressContent(static_cast<std::uint8_t>(current), static_cast<std::uint8_t>(next));
    SealFrame(frame);

    ReplyLen = kChangeAddressReplyLen;
    CmdText = QString::fromStdString(CommandText(frame));
    if (!MSComm1->SetRThreshold(ReplyLen)) { /* skipped */ }
    txtCommand->setText(CmdText);

    SendAddressRequest(frame);
}

// Address requests test the port only here, just before sending: the lamp
// tells whether the request went out (green) or not (red, no message).
void frmMain::SendAddressRequest(const Frame& frame) {
    if (MSComm1->PortOpen()) {
        LightGreen();
        if (!SendFrame(frame)) { /* skipped */ }
    } else {
        LightRed();
    }
}

// The first byte of the reply is the answering device's address; it becomes
// the address of the next change and of the next measurement query.
void frmMain::AddressReply(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    const QString address = QString::number(static_cast<std::uint8_t>(bytes.at(0)));
    txtSetID[0]->setText(address);
    txtStationID->setText(address);
}

}  // namespace qh
