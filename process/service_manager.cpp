#include "process/service_manager.h"

#include <cstdlib>
#include <ctime>
#ifndef _WIN32
#include <dlfcn.h>
#include <systemd/sd-daemon.h>
#endif

namespace qh {

namespace {

// Only a program run by systemd sets these; elsewhere libsystemd (and what
// it pulls in) is not loaded, so the other commands do not pay for it.
bool ManagerIsListening()
{
#ifdef _WIN32
    return false;  // no systemd: a console program or a task, told nothing
#else
    return std::getenv("NOTIFY_SOCKET") != nullptr || std::getenv("WATCHDOG_USEC") != nullptr;
#endif
}

}  // namespace

ServiceManager::ServiceManager() {
    underSystemd_ = std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("INVOCATION_ID") != nullptr;
    if (!ManagerIsListening()) return;
#ifndef _WIN32
    // Never unloaded: it is small, and the process ends soon after its last use.
    void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        problem_ = std::string("libsystemd cannot be loaded, systemd is not told how the service is: ") + ::dlerror();
        return;
    }
    notify_ = reinterpret_cast<decltype(&::sd_notify)>(::dlsym(library, "sd_notify"));
    const auto watchdogEnabled = reinterpret_cast<decltype(&::sd_watchdog_enabled)>(::dlsym(library, "sd_watchdog_enabled"));
    if (!notify_ || !watchdogEnabled) {
        notify_ = nullptr;
        problem_ = "libsystemd lacks sd_notify or sd_watchdog_enabled, systemd is not told how the service is";
        return;
    }
    std::uint64_t usec = 0;
    if (watchdogEnabled(0, &usec) > 0 && usec > 0) watchdog_ = std::chrono::microseconds(usec);
#endif
}

std::string ServiceManager::Prefix(Priority priority) const {
    if (!underSystemd_) return {};
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

void ServiceManager::Notify(const std::string& message) const {
    if (notify_) notify_(0, message.c_str());
}

void ServiceManager::Ready(std::string_view status) const {
    Notify("READY=1\nSTATUS=" + std::string(status));
}

void ServiceManager::Status(std::string_view status) const { Notify("STATUS=" + std::string(status)); }

void ServiceManager::Stopping() const { Notify("STOPPING=1"); }

void ServiceManager::Reloading(std::string_view status) const {
    if (!notify_) return;
#ifndef _WIN32
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t usec =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    Notify("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec) + "\nSTATUS=" + std::string(status));
#else
    (void)status;
#endif
}

void ServiceManager::WatchdogPing() const { Notify("WATCHDOG=1"); }

}  // namespace qh
