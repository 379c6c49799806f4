#pragma once
// A real Mosquitto broker for a test: its own folder, config and free port
// on 127.0.0.1, persistence on, stopped with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace qh::mqtt_test {

struct BrokerConfig {
    QString user;              // with password: anonymous clients are refused
    QString password;
    QString certFile, keyFile; // both set: TLS listener
};

class BrokerProcess {
public:
    BrokerProcess();
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // Writes the config and starts the broker; true once it accepts
    // connections (at most 10 s). The same port again after Stop().
    bool Start(const BrokerConfig& config = {});
    // SIGTERM: the broker saves its sessions and queued messages.
    void Stop();
    int Port() const { return port_; }
    QString Folder() const { return dir_.path(); }
    QString Log() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on right now.
int FreePort();
// Whether something accepts TCP connections on 127.0.0.1:port.
bool Accepts(int port);

}  // namespace qh::mqtt_test
