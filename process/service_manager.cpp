#include "process/service_manager.h"

#include <cstdlib>
#include <systemd/sd-daemon.h>

namespace qh {

namespace {

void Notify(const std::string& message) { ::sd_notify(0, message.c_str()); }

}  // namespace

ServiceManager::ServiceManager() {
    underSystemd_ = std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("INVOCATION_ID") != nullptr;
    std::uint64_t usec = 0;
    if (::sd_watchdog_enabled(0, &usec) > 0 && usec > 0) watchdog_ = std::chrono::microseconds(usec);
}

std::string ServiceManager::Prefix(Priority priority) const {
    if (!underSystemd_) return {};
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

void ServiceManager::Ready(std::string_view status) const {
    Notify("READY=1\nSTATUS=" + std::string(status));
}

void ServiceManager::Status(std::string_view status) const { Notify("STATUS=" + std::string(status)); }

void ServiceManager::Stopping() const { Notify("STOPPING=1"); }

void ServiceManager::WatchdogPing() const { Notify("WATCHDOG=1"); }

}  // namespace qh
