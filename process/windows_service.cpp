// The SCM's side of a service: registration, removal, and the status of a
// run. The dispatcher runs on a thread of its own, so the program's run and
// its Qt event loop keep the main thread.
#include "process/windows_service.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "process/stop_signals.h"

namespace qh {

namespace {

// The SCM waits this long for a start or stop before it gives the service up.
constexpr DWORD kStartWaitHintMs = 30000;
constexpr DWORD kStopWaitHintMs = 20000;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The system's words for an error, without the line end it ends with.
std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text) ::LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
    return Utf8(words);
}

Failure ScmFailure(const std::string& what, DWORD error) {
    if (error == ERROR_ACCESS_DENIED)
        return Failure{FailureKind::Usage, what + " needs administrator rights: run it from a command prompt opened "
                                                   "with \"Run as administrator\""};
    return Failure{FailureKind::Usage, what + " failed: " + SystemText(error)};
}

struct HandleCloser {
    void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, HandleCloser>;

}  // namespace

Result<void, Failure> InstallService(const ServiceEntry& entry) {
    const std::string what = "installing the service " + Utf8(entry.name);
    const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Failed{ScmFailure(what, ::GetLastError())};
    // LocalSystem (no account named): it may open the COM ports and write
    // where the configuration says.
    const ScHandle service(::CreateServiceW(manager.get(), entry.name.c_str(), entry.displayName.c_str(),
                                            SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS,
                                            SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, entry.commandLine.c_str(), nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SERVICE_EXISTS || error == ERROR_DUPLICATE_SERVICE_NAME)
            return Failed{Failure{FailureKind::Usage, "a service " + Utf8(entry.name) +
                                                          " is installed already; --remove-service removes it"}};
        return Failed{ScmFailure(what, error)};
    }
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(entry.description.c_str())};
    (void)::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);  // a nicety only
    // Ended by a failure (a non-zero exit code too): started again twice,
    // 5 s later each time, then left stopped until a day without failures
    // has passed, so that a configuration that cannot work does not loop.
    SC_ACTION actions[] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_NONE, 0}};
    SERVICE_FAILURE_ACTIONSW failureActions{};
    failureActions.dwResetPeriod = 24 * 60 * 60;
    failureActions.cActions = static_cast<DWORD>(std::size(actions));
    failureActions.lpsaActions = actions;
    (void)::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions);
    SERVICE_FAILURE_ACTIONS_FLAG onExitCodes{TRUE};
    (void)::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onExitCodes);
    return {};
}

Result<void, Failure> RemoveService(const std::wstring& name, unsigned stopWaitMs) {
    const std::string what = "removing the service " + Utf8(name);
    const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failed{ScmFailure(what, ::GetLastError())};
    const ScHandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST)
            return Failed{Failure{FailureKind::Usage, "no service " + Utf8(name) + " is installed"}};
        return Failed{ScmFailure(what, error)};
    }
    SERVICE_STATUS status{};
    if (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
        if (status.dwCurrentState != SERVICE_STOP_PENDING) (void)::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs);
        while (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
            if (std::chrono::steady_clock::now() >= deadline)
                return Failed{Failure{FailureKind::Usage, "the service " + Utf8(name) + " did not stop within " +
                                                              std::to_string(stopWaitMs / 1000) + " s; it is left installed"}};
            ::Sleep(200);
        }
    }
    if (!::DeleteService(service.get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
        return Failed{ScmFailure(what, ::GetLastError())};
    return {};
}

struct ServiceRun::State {
    std::wstring name;
    std::mutex mutex;
    std::condition_variable changed;
    bool registered = false;       // ServiceMain has the status handle
    bool dispatcherEnded = false;  // StartServiceCtrlDispatcher returned
    DWORD dispatcherError = 0;
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS status{};
    std::thread dispatcher;

    // With `mutex` held. Controls are taken only while running: before, the
    // stop would have nothing to stop yet; after, it is under way.
    void Report(DWORD state, DWORD waitHintMs, DWORD win32Exit = NO_ERROR, DWORD serviceExit = 0) {
        const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
        status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status.dwCurrentState = state;
        status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        status.dwWin32ExitCode = win32Exit;
        status.dwServiceSpecificExitCode = serviceExit;
        status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
        status.dwWaitHint = waitHintMs;
        (void)::SetServiceStatus(handle, &status);
    }
};

namespace {

// ServiceMain is the one callback Windows gives no context: it finds the run
// being connected here, and hands it on to the control handler as its context.
std::atomic<ServiceRun::State*> gConnecting{nullptr};

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void* context) {
    auto* state = static_cast<ServiceRun::State*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        {
            const std::lock_guard lock(state->mutex);
            if (state->status.dwCurrentState != SERVICE_RUNNING) return NO_ERROR;
            state->Report(SERVICE_STOP_PENDING, kStopWaitHintMs);
        }
        RaiseStop();  // the run ends as on Ctrl-C, and then reports STOPPED
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI OnServiceMain(DWORD argc, LPWSTR* argv) {
    ServiceRun::State* state = gConnecting.load();
    if (state == nullptr) return;
    // The name the SCM knows it by (first of its arguments), whoever chose it.
    const wchar_t* name = argc > 0 && argv[0] != nullptr ? argv[0] : state->name.c_str();
    const SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerExW(name, OnControl, state);
    const DWORD error = handle ? NO_ERROR : ::GetLastError();
    const std::lock_guard lock(state->mutex);
    state->dispatcherError = error;
    state->handle = handle;
    if (handle) state->Report(SERVICE_START_PENDING, kStartWaitHintMs);
    state->registered = true;
    state->changed.notify_all();
    // Returning ends this thread only; the service lives until STOPPED.
}

}  // namespace

ServiceRun::ServiceRun(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<ServiceRun>, Failure> ServiceRun::Connect(const std::wstring& name) {
    auto state = std::make_unique<State>();
    state->name = name;
    State* s = state.get();
    gConnecting = s;
    s->dispatcher = std::thread([s] {
        SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(s->name.c_str()), OnServiceMain}, {nullptr, nullptr}};
        const DWORD error = ::StartServiceCtrlDispatcherW(table) ? NO_ERROR : ::GetLastError();
        const std::lock_guard lock(s->mutex);
        s->dispatcherEnded = true;
        s->dispatcherError = error;
        s->changed.notify_all();
    });
    std::unique_lock lock(s->mutex);
    const bool answered = s->changed.wait_for(lock, std::chrono::milliseconds(kStartWaitHintMs),
                                              [s] { return s->registered || s->dispatcherEnded; });
    if (!answered) {
        // The dispatcher is stuck in Windows: it keeps the state, and the
        // process ends without it.
        lock.unlock();
        s->dispatcher.detach();
        (void)state.release();
        return Failed{Failure{FailureKind::Usage, "the Service Control Manager did not start the service within 30 s"}};
    }
    if (!s->registered || s->handle == nullptr) {
        const DWORD error = s->dispatcherError;
        const bool ended = s->dispatcherEnded;
        lock.unlock();
        gConnecting = nullptr;
        if (ended) {
            s->dispatcher.join();
        } else {  // no handle to end it with: the process ends without it
            s->dispatcher.detach();
            (void)state.release();
        }
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            return Failed{Failure{FailureKind::Usage, "--service is for the Service Control Manager, which starts the "
                                                      "installed service (sc start " + Utf8(name) + ")"}};
        return Failed{Failure{FailureKind::Usage, "the service cannot be run: " + SystemText(error)}};
    }
    lock.unlock();
    return std::unique_ptr<ServiceRun>(new ServiceRun(std::move(state)));
}

void ServiceRun::Running() {
    const std::lock_guard lock(state_->mutex);
    if (state_->status.dwCurrentState == SERVICE_START_PENDING) state_->Report(SERVICE_RUNNING, 0);
}

void ServiceRun::Stopped(int exitCode) {
    std::unique_lock lock(state_->mutex);
    if (state_->status.dwCurrentState == SERVICE_STOPPED) return;
    if (exitCode == 0) state_->Report(SERVICE_STOPPED, 0);
    else state_->Report(SERVICE_STOPPED, 0, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(exitCode));
    // The dispatcher returns once the SCM has taken the last status.
    if (state_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return state_->dispatcherEnded; })) {
        lock.unlock();
        state_->dispatcher.join();
        gConnecting = nullptr;
    } else {
        lock.unlock();
        state_->dispatcher.detach();
        (void)state_.release();
    }
}

ServiceRun::~ServiceRun() {
    if (state_) Stopped(ERROR_PROCESS_ABORTED);
}

}  // namespace qh
