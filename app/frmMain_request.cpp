// Steps shared by the three requests.

#include <QByteArray>

#include "app/frmMain.h"
#include "app/window_session.h"
#include "protocol/crc16.h"
#include "serial/comm_control.h"

namespace qh {

// Each step is best effort: one the control refuses (as it may while the
// port is closed) is skipped.
void frmMain::StopReceiving() {
    if (!MSComm1->SetInBufferCount(0)) { /* skipped */ }
    if (!MSComm1->SetInputLen(0)) { /* skipped */ }
    if (!MSComm1->SetInputMode(1)) { /* skipped */ }
    if (!MSComm1->SetRThreshold(0)) { /* skipped */ }
}

// HiByte holds the CRC's low-order byte and goes first on the line.
void frmMain::SealFrame(Frame& frame) {
    const CrcBytes crc = Crc16(frame, 5);
    HiByte = crc.HiByte;
    LoByte = crc.LoByte;
    frame[6] = HiByte;
    frame[7] = LoByte;
}

bool frmMain::SendFrame(const Frame& frame) {
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    session_->FrameSent(bytes);
    if (MSComm1->Output(bytes)) return true;
    session_->SendRefused();
    return false;
}

}  // namespace qh
