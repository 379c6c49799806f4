/*
 * Runs a loopback TCP server that mistreats its clients from a thread of its own and, separately,
 * the command-line program under a time bound while sampling its memory. The constructor opens the
 * listener and a pipe before the thread starts; Serve waits on both and on the open connections in
 * one poll loop. Stop wakes that loop through the pipe, joins the thread and only then closes the
 * descriptors the loop was using.
 */
#include "tests/net/hostile_peer.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/net/ser2net_process.h"

namespace qh::test {

namespace {

constexpr char kIac = char(255), kDo = char(253), kDont = char(254), kWill = char(251), kWont = char(252),
               kSb = char(250), kSe = char(240);

// Negotiation that asks for an answer every time (options refused, options
// turned on and off), the rate confirmed, and a subnegotiation too long to
// keep; no data byte among them.
std::string FloodChunk() {
    // A list of chars, since a plain literal would end at its first zero byte. The rate goes high
    // byte first: 0x25 * 256 + 0x80 = 9600.
    const std::string round{
        kIac, kDo,   char(7), kIac, kWill, char(9),  // refused every time
        kIac, kDo,   char(0), kIac, kDont, char(0),  // binary on and off
        kIac, kWill, char(3), kIac, kWont, char(3),  // suppress-go-ahead on and off
        kIac, kSb, char(44), char(101), char(0), char(0), char(0x25), char(0x80), kIac, kSe,  // 9600 baud confirmed
    };
    std::string sub{kIac, kSb, char(44), char(5)};
    sub += std::string(200, char(1));
    sub += {kIac, kSe};
    std::string chunk;
    while (chunk.size() < 60000) chunk += round;
    // A round is 28 bytes, so 2143 of them make 60004, and the 206 bytes of the long
    // subnegotiation bring the chunk to 60210.
    return chunk + sub;
}

long PeakKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmHWM: 5120 kB" gives 5120. Once the process has ended the line is missing
    // and the result is 0, which the caller's maximum ignores.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

}  // namespace

HostilePeer::HostilePeer(Kind kind) : kind_(kind) {
    const LoopbackListener listener = ListenOnLoopback(16, SOCK_CLOEXEC);
    listener_ = listener.fd;
    port_ = listener.port;
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
}

QString HostilePeer::Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }

void HostilePeer::Stop() {
    if (thread_.joinable()) {
        // The value does not matter: a readable pipe is enough to end a poll that has no timeout.
        const char byte = 0;
        (void)!::write(stop_[1], &byte, 1);
        thread_.join();
    }
    for (int* fd : {&listener_, &stop_[0], &stop_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void HostilePeer::Serve() {
    const std::string flood = FloodChunk();
    std::vector<int> peers;
    for (;;) {
        std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // Connections start at slot 2, after the pipe and the listener; one accepted in this turn
        // is first polled in the next.
        for (const int peer : peers) fds.push_back({peer, POLLOUT, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) {
            const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer >= 0) {
                ++accepted_;
                if (kind_ == Kind::ResetAtOnce) {
                    const linger reset{1, 0};  // closed with a reset, not a goodbye
                    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    ::close(peer);
                } else {
                    peers.push_back(peer);
                }
            }
        }
        // Never read: the client's answers pile up on its side.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLERR | POLLHUP)) == 0 && (fds[i].revents & POLLOUT) == 0) continue;
            // A full send buffer only means waiting for the next POLLOUT. MSG_NOSIGNAL turns a
            // write to a closed connection into an error, where SIGPIPE would end the whole test
            // program.
            const bool gone = (fds[i].revents & (POLLERR | POLLHUP)) != 0 ||
                              (::send(fds[i].fd, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                               errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            if (!gone) continue;
            ::close(fds[i].fd);
            // The loop walks fds, so removing from peers does not shift its indices.
            peers.erase(std::find(peers.begin(), peers.end(), fds[i].fd));
        }
    }
    for (const int peer : peers) ::close(peer);
}

Watched WatchCli(const QStringList& args, int boundMs, const CliSetup& setup,
                 const std::function<void(QProcess&, qint64)>& meanwhile) {
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    StartCli(process, args, setup);
    Watched watched;
    const qint64 pid = process.processId();
    // Each look waits up to 50 ms for the end, so a program that finishes within the first wait
    // leaves the peak at 0.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50)) {
        watched.peakKiB = std::max(watched.peakKiB, PeakKiB(pid));
        if (clock.elapsed() > boundMs) {
            process.kill();
            process.waitForFinished(5000);
            break;
        }
        if (meanwhile) meanwhile(process, clock.elapsed());
    }
    watched.elapsedMs = clock.elapsed();
    // A crash counts as not ended too, and leaves the exit code at -1.
    watched.ended = process.exitStatus() == QProcess::NormalExit && process.state() == QProcess::NotRunning &&
                    watched.elapsedMs <= boundMs;
    if (watched.ended) watched.exitCode = process.exitCode();
    watched.out = QString::fromUtf8(process.readAllStandardOutput());
    watched.err = QString::fromUtf8(process.readAllStandardError());
    return watched;
}

}  // namespace qh::test
