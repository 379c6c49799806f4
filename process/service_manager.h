#pragma once
// Talking to systemd when it runs the program as a service: readiness,
// watchdog pings and status through sd_notify (nothing happens without
// NOTIFY_SOCKET), and the priority prefixes journald reads at the start of
// each stderr line (only under systemd, where stderr goes to the journal).
// libsystemd is loaded only when systemd listens (NOTIFY_SOCKET or
// WATCHDOG_USEC set).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qh {

enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

class ServiceManager {
public:
    ServiceManager();  // reads the environment once

    // JOURNAL_STREAM or INVOCATION_ID is set: systemd started us.
    bool UnderSystemd() const { return underSystemd_; }
    // "<3>" and so on under systemd, otherwise nothing.
    std::string Prefix(Priority priority) const;

    // The service manager's watchdog period (WatchdogSec=), when it wants pings.
    std::optional<std::chrono::microseconds> WatchdogPeriod() const { return watchdog_; }

    void Ready(std::string_view status) const;    // READY=1 and STATUS=
    void Status(std::string_view status) const;   // STATUS=
    void Stopping() const;                        // STOPPING=1
    // RELOADING=1 with MONOTONIC_USEC= (the clock at the reload's start, as
    // Type=notify-reload asks); Ready() again once the reload is done.
    void Reloading(std::string_view status) const;
    void WatchdogPing() const;                    // WATCHDOG=1

    // Why systemd cannot be told (libsystemd not loaded), or empty.
    const std::string& Problem() const { return problem_; }

private:
    void Notify(const std::string& message) const;

    bool underSystemd_ = false;
    std::optional<std::chrono::microseconds> watchdog_;
    int (*notify_)(int, const char*) = nullptr;
    std::string problem_;
};

}  // namespace qh
