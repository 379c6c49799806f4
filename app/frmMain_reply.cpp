// The OnComm event of MSComm1: every event is counted, receive events are
// shown in hex and used as the last request announced in ReplyKind.

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <cstdint>
#include <limits>
#include <span>

#include "app/frmMain.h"
#include "app/window_session.h"
#include "protocol/decode_readings.h"
#include "protocol/hex_text.h"
#include "serial/comm_control.h"

namespace qh {

namespace {

std::span<const std::uint8_t> ByteSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

void TurnTextBlack(QLineEdit* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    box->setPalette(palette);
}

}  // namespace

void frmMain::MSComm1_OnComm() {
    CountEvent();
    if (MSComm1->CommEvent() != CommEvents::Receive) return;

    // Input yields no bytes when it fails; the handler then carries on with none.
    const QByteArray bytes = MSComm1->Input();
    if (!MSComm1->SetInBufferCount(0)) { /* skipped */ }

    txtState->setPlainText(QString::fromStdString(ReceiveText(ByteSpan(bytes))));

    if (ReplyKind == kMeasurementReply) {
        const DecodeResult result =
            DecodeReadings(ByteSpan(bytes), ReplyLen, txtStartID->text().toStdString(),
                           txtTAdj->text().toStdString(), txtHAdj->text().toStdString());
        for (const RegisterReading& reading : result.Readings) {
            if (reading.Invalid) CountEvent();
            if (reading.Slot != 0 && reading.Slot != 1) continue;
            QLineEdit* readOut = txtValue[static_cast<std::size_t>(reading.Slot)];
            if (reading.DisplayText) readOut->setText(QString::fromStdString(*reading.DisplayText));
            TurnTextBlack(readOut);
        }
    } else if (ReplyKind == kAddressReply) {
        AddressReply(bytes);
    }
    session_->ReplyTaken(bytes, txtTAdj->text(), txtHAdj->text());

    LightGreen();
}

// One more in ErrCount, shown in lblErrCounter; the count stops at its
// largest value instead of wrapping.
void frmMain::CountEvent() {
    if (ErrCount < std::numeric_limits<std::int32_t>::max()) ++ErrCount;
    lblErrCounter->setText(QString::number(ErrCount));
}

}  // namespace qh
