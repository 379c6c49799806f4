// Placeholder: the handlers of this file are being written.
#include "app/frmMain.h"
namespace qh {
void frmMain::cmdReadAdd_Click() {}
void frmMain::cmdChangeID_Click() {}
void frmMain::AddressReply(const QByteArray&) {}
}  // namespace qh
