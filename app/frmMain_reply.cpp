// Placeholder: the handlers of this file are being written.
#include "app/frmMain.h"
namespace qh {
void frmMain::MSComm1_OnComm() {}
void frmMain::CountEvent() {}
}  // namespace qh
