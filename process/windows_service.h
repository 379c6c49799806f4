#pragma once
// The Windows Service Control Manager (SCM): a program registered as a
// service (automatic start) and removed again, and the program's run as that
// service: its status reported to the SCM, a stop or shutdown raised as the
// console's stop is (RaiseStop in process/stop_signals.h, so the run ends as
// on Ctrl-C: summary, files closed, MQTT "offline"), its exit code told at
// the end. Windows only.

#include <memory>
#include <string>

#include "protocol/result.h"

namespace qh {

struct ServiceEntry {
    std::wstring name;         // the SCM's key, as `sc` takes it
    std::wstring displayName;  // as services.msc lists it
    std::wstring description;
    std::wstring commandLine;  // the program and its arguments, each quoted
};

// Registers the service for automatic start under LocalSystem, restarted
// after a failure. Refused without administrator rights, or when the name is
// taken.
[[nodiscard]] Result<void, Failure> InstallService(const ServiceEntry& entry);

// Stops the service if it runs (waiting for it to end, at most `stopWaitMs`)
// and removes it.
[[nodiscard]] Result<void, Failure> RemoveService(const std::wstring& name, unsigned stopWaitMs = 30000);

// This process as the SCM's service: made by Connect(), which starts the
// SCM's dispatcher on a thread of its own (the program's run keeps the main
// thread, with its Qt event loop) and reports SERVICE_START_PENDING.
class ServiceRun {
public:
    // Fails at once when the SCM did not start this program.
    [[nodiscard]] static Result<std::unique_ptr<ServiceRun>, Failure> Connect(const std::wstring& name);
    ~ServiceRun();  // Stopped() with a failure's code, if not told yet
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;

    // SERVICE_RUNNING: stop and shutdown accepted from now on.
    void Running();
    // SERVICE_STOPPED with the program's exit code (non-zero as a
    // service-specific code); the dispatcher then ends and is joined.
    void Stopped(int exitCode);

    struct State;  // shared with the SCM's callbacks

private:
    explicit ServiceRun(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qh
