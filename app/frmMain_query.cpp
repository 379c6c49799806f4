// Placeholder: the handlers of this file are being written.
#include "app/frmMain.h"
namespace qh {
void frmMain::comDoOnce_Click() {}
void frmMain::cmdOneM_Click() {}
void frmMain::cmdStopOnce_Click() {}
void frmMain::Timer2_Timer() {}
}  // namespace qh
