#pragma once
// pymodbus' Modbus TCP server, a peer no one here wrote, on 127.0.0.1 with
// the units asked for (pymodbus_server.py says what they hold).

#include <QProcess>
#include <QString>
#include <vector>

namespace qh::test {

class ModbusTcpServer {
public:
    ModbusTcpServer() = default;
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;
    ~ModbusTcpServer() { Stop(); }

    // Whether Debian's pymodbus is there to run.
    static bool Available();
    // Starts it and waits until it listens.
    bool Start(const std::vector<int>& units, QString& error);
    void Stop();
    // modbus-tcp://127.0.0.1:PORT
    QString Url() const;
    quint16 Port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace qh::test
