// StopSignals on Windows: the console's control handler sets an event.
#include "process/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace qh {

namespace {

// The one thing the handler (run on a thread of its own) may touch: the
// event, and which stop came last.
std::atomic<HANDLE> gEvent{nullptr};
std::atomic<int> gSignal{0};
std::atomic<bool> gRaised{false};  // RaiseStop() came: every later run stops

BOOL WINAPI OnControl(DWORD type) {
    const HANDLE event = gEvent.load();
    if (event == nullptr) return FALSE;
    gSignal = type == CTRL_C_EVENT ? SIGINT : SIGTERM;
    ::SetEvent(event);
    return TRUE;  // handled: the process is not ended by the default handler
}

}  // namespace

StopSignals::StopSignals() {
    event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) return;
    gEvent = static_cast<HANDLE>(event_);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
    if (gRaised) RaiseStop();
}

StopSignals::~StopSignals() {
    if (event_ == nullptr) return;
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    gEvent = nullptr;
    ::CloseHandle(static_cast<HANDLE>(event_));
}

void RaiseStop() {
    gRaised = true;
    gSignal = SIGTERM;
    if (const HANDLE event = gEvent.load()) ::SetEvent(event);
}

std::optional<int> StopSignals::Take() {
    if (event_ == nullptr || ::WaitForSingleObject(static_cast<HANDLE>(event_), 0) != WAIT_OBJECT_0) return std::nullopt;
    ::ResetEvent(static_cast<HANDLE>(event_));
    return gSignal.load();
}

}  // namespace qh
