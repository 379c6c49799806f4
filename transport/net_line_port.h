#pragma once
// A line behind the network: the RTU frames on a TCP connection to a serial
// device server (tcp://HOST:PORT). Open starts the connection and returns at
// once; the name lookup and the connect run in the event loop, so nothing
// waits on the network unless WaitReady is asked to.
//
// A connection that breaks (or cannot be made) is a `failed` line; while the
// line stays open it is connected again after a backoff from 0.5 s doubling
// to 5 s, and `restored` tells when it is back. Bytes sent meanwhile are
// refused, so each request of the outage is a port error of its own; only
// bytes sent while the first connection is being made wait for it.
//
// A peer that reads nothing gets at most kMostQueuedBytes queued
// (engine/peer_backlog.h): a send beyond fails. What is read at one wake
// is at most kMostReadBytes, and after a full slice the next waits
// kFloodPauseMs, so a flood costs bounded work and leaves the loop its time.
//
// The rate is set on the device server: SetBaudRate only records it, for the
// wire times that timeouts are computed from. Subclasses speak a protocol on
// top of the bytes (Telnet, for RFC 2217) through the protected hooks.

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include "engine/limits.h"
#include "engine/peer_backlog.h"
#include "engine/redial.h"
#include "transport/line_port.h"

namespace qh {

class NetLinePort : public LinePort {
    Q_OBJECT
public:
    // A connect that takes longer is given up (and tried again later).
    static constexpr int kConnectLimitMs = kLongestConnectMs;

    explicit NetLinePort(QObject* parent = nullptr);
    ~NetLinePort() override;

    bool Open(const Endpoint& line, qint32 baud) override;
    void close() override;
    bool SetBaudRate(qint32 baud) override;
    qint32 BaudRate() const override { return baud_; }
    void ClearInput() override;
    void ClearOutput() override;
    Result<void, QString> Send(const QByteArray& bytes) override;
    // True once the first connection was made, whatever became of it since.
    bool WaitReady(int msecs) override;

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForReadyRead(int msecs) override;

signals:
    // A connect attempt succeeded or failed.
    void attemptEnded();

protected:
    // The wire form of data bytes, and the data bytes in what came from the
    // wire (a protocol on top answers its own commands through WireWrite).
    virtual QByteArray Outgoing(const QByteArray& data) { return data; }
    virtual QByteArray Incoming(const QByteArray& wire) { return wire; }
    // Called once each time the connection is made, before it carries data.
    virtual void OnConnected() {}
    bool Connected() const { return redial_.IsConnected(); }
    // The failure, or an empty text: bytes that do not fit the queue are
    // not queued (a protocol on top drops its answers then).
    Result<void, QString> WireWrite(const QByteArray& wire);

    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Does what the redial engine asks for.
    void Follow(const Redial::Step& step);
    void OnSocketConnected();
    void OnSocketReadyRead();
    void OnSocketError();
    void OnSocketDisconnected();
    void ConnectFailed(const QString& why);
    void LoseConnection(const QString& why);

    QTcpSocket* socket_;
    QTimer wake_;
    QTimer flooded_;  // a full slice was taken: the next waits
    QString host_;
    quint16 port_ = 0;
    QString name_;  // as shown: tcp://HOST:PORT
    qint32 baud_ = 9600;
    QByteArray data_;     // received data bytes not yet read
    QByteArray pending_;  // sent before the first connection was made
    Redial redial_{kConnectLimitMs};
};

}  // namespace qh
