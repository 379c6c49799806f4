#pragma once
// Debian's ser2net, a real serial device server, in front of a device (the
// simulator's pseudo-terminal), listening on 127.0.0.1 only. Its
// configuration and log live in a folder of its own.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qh::test {

class Ser2net {
public:
    enum class Accepter { Tcp, Rfc2217 };

    Ser2net() = default;
    // Listening on `port` (0: one of its own).
    explicit Ser2net(quint16 port) : port_(port) {}
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;
    ~Ser2net() { Stop(); }

    // Starts it and waits until it listens; a restart keeps the port.
    bool Start(const QString& device, Accepter accepter, QString& error);
    void Stop();
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    QString Url() const;
    QString Log() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    Accepter accepter_ = Accepter::Tcp;
    quint16 port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (a connect is refused).
quint16 ClosedPort();

// A socket listening on 127.0.0.1 at a port of the system's choosing, with
// `backlog`; its descriptor (-1 when none could be made) and its port.
struct LoopbackListener {
    int fd = -1;
    quint16 port = 0;
};
LoopbackListener ListenOnLoopback(int backlog, int flags = 0);

// Whether something listens on 127.0.0.1:port.
bool Listening(quint16 port);
// Waits until `process` listens on 127.0.0.1:port; false when it ends
// first or 20 s pass.
bool WaitUntilListening(const QProcess& process, quint16 port);

// A socket on 127.0.0.1 that listens but whose queue of connections is full,
// so a further connect is never answered; closed with the object.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    quint16 Port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    quint16 port_ = 0;
};

}  // namespace qh::test
