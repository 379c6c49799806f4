#include "tests/net/ser2net_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qh::test {

// From the kernel's table: asking by connecting would open the device server's line.
bool Listening(quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A") return true;
    }
    return false;
}

bool WaitUntilListening(const QProcess& process, quint16 port) {
    const QDeadlineTimer deadline(20000);
    while (!Listening(port)) {
        if (deadline.hasExpired() || process.state() != QProcess::Running) return false;
        QThread::msleep(20);
    }
    return true;
}

bool Ser2net::Start(const QString& device, Accepter accepter, QString& error) {
    accepter_ = accepter;
    if (port_ == 0) port_ = ClosedPort();
    const QString accepterText = accepter == Accepter::Tcp ? QStringLiteral("tcp,127.0.0.1,%1").arg(port_)
                                                           : QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(port_);
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    file.write(QStringLiteral("connection: &c1\n"
                              "  accepter: %1\n"
                              "  connector: serialdev,%2,9600n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(accepterText, device)
                   .toUtf8());
    file.close();
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("ser2net.log")), QIODevice::Append);
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("ser2net.log")), QIODevice::Append);
    process_.start(QStringLiteral("ser2net"), {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-P"),
                                               dir_.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"), config});
    if (!process_.waitForStarted(10000)) {
        error = QStringLiteral("ser2net does not start: %1").arg(process_.errorString());
        return false;
    }
    if (!WaitUntilListening(process_, port_)) {
        error = QStringLiteral("ser2net does not listen on port %1: %2").arg(port_).arg(Log());
        return false;
    }
    return true;
}

void Ser2net::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString Ser2net::Url() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(accepter_ == Accepter::Tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217")).arg(port_);
}

QString Ser2net::Log() const {
    QFile file(dir_.filePath(QStringLiteral("ser2net.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

quint16 ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LoopbackListener ListenOnLoopback(int backlog, int flags) {
    LoopbackListener listener{::socket(AF_INET, SOCK_STREAM | flags, 0), 0};
    if (listener.fd < 0) return listener;
    const int on = 1;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size);
    listener.port = ntohs(address.sin_port);
    ::listen(listener.fd, backlog);
    return listener;
}

SilentListener::SilentListener() {
    // Never accepted: once the queue (backlog 0) is full, the kernel drops
    // further connection requests unanswered.
    const LoopbackListener listener = ListenOnLoopback(0);
    listener_ = listener.fd;
    port_ = listener.port;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    for (int& filler : fillers_) {
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
}

SilentListener::~SilentListener() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
}

}  // namespace qh::test
