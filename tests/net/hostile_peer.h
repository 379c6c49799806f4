#pragma once
// Device servers that misbehave, on 127.0.0.1, served from a thread of the
// test: one that floods every connection with Telnet negotiation and never
// reads a byte, and one that resets every connection as soon as it is made.
// And the figures of a program run against them.

#include <QProcess>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/cli/cli_run.h"

namespace qh::test {

class HostilePeer {
public:
    enum class Kind { Flood, ResetAtOnce };

    explicit HostilePeer(Kind kind);
    ~HostilePeer() { Stop(); }
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    quint16 Port() const { return port_; }
    // rfc2217://127.0.0.1:PORT
    QString Url() const;
    // Connections accepted so far.
    int Accepted() const { return accepted_.load(); }
    // Closes the listener and every connection; the port is free again.
    void Stop();

private:
    void Serve();

    Kind kind_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    quint16 port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

struct Watched {
    bool ended = false;     // false: still running at the bound (then killed)
    qint64 elapsedMs = 0;   // from the start to the end
    long peakKiB = 0;       // the most resident memory seen (VmHWM)
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs qh7421d-cli with `args` until it ends or `boundMs` passed, reading
// its peak memory meanwhile; `meanwhile` is given the process and the time
// since the start at every look (about every 50 ms).
Watched WatchCli(const QStringList& args, int boundMs, const CliSetup& setup = {},
                 const std::function<void(QProcess&, qint64)>& meanwhile = {});

}  // namespace qh::test
