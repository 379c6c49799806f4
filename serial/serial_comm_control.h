#pragma once
// The serial control on a LinePort (transport/line_port.h).
//
// Received bytes are moved from the port into our own bounded buffer as soon
// as they arrive. Events (receive threshold reached, buffer overflow, device
// lost) are delivered from the event loop, one OnComm each: the receive event
// straight from the line's readyRead, the others queued.
// A port mapped to a network line (ports/COMn holding tcp://HOST:PORT) is the
// same control on a network transport: an unreachable or lost host is a
// failure like any other, raised from the event loop.
// A port that reports a read failure is closed and reopened at once; if that
// works the port stays open and raises one Overrun event, otherwise (device
// gone) one DeviceLost event and the port is closed. Any other failure raises
// one event and closes the port, however often the line repeats the error.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <deque>

#include "protocol/port_names.h"
#include "serial/comm_control.h"
#include "transport/line_port.h"
#include "serial/line_settings.h"
#include "serial/receive_buffer.h"

namespace qh {

class SerialCommControl final : public CommControl {
    Q_OBJECT
public:
    // Bytes beyond this many are dropped until the buffer is emptied.
    static constexpr int ReceiveBufferLimit = 64 * 1024;
    static constexpr int MinPort = 1;
    static constexpr int MaxPort = kHighestPortNumber;
    // More reopens than this within the window mean the device is gone.
    static constexpr int MaxRecoveries = 3;
    static constexpr int RecoveryWindowMs = 1000;

    // programDir: the settings folder, whose ports/COMn links are looked up.
    SerialCommControl(const QString& programDir, QObject* parent = nullptr);
    ~SerialCommControl() override;

    bool SetCommPort(int port) override;
    int CommPort() const override;
    bool SetSettings(const QString& settings) override;
    QString Settings() const override;
    bool PortOpen() const override;
    bool SetPortOpen(bool open) override;
    bool SetInputMode(int mode) override;
    bool SetInputLen(int len) override;
    int InBufferCount() const override;
    bool SetInBufferCount(int count) override;
    int OutBufferCount() const override;
    bool SetOutBufferCount(int count) override;
    bool SetSThreshold(int count) override;
    bool SetRThreshold(int count) override;
    int RThreshold() const override;
    bool Output(const QByteArray& bytes) override;
    QByteArray Input() override;
    int CommEvent() const override;
    QString errorString() const override;

private:
    bool Refuse(const QString& why);
    bool LineOpen() const;
    void MakeLine(const Endpoint& target);
    bool Open();
    void Close();
    void DiscardReceived();

    void OnReadyRead();
    void OnLineFailed(LineError error);
    void HandleFailure();
    bool RecoveryAllowed();
    bool Reopen();

    void QueueEvent(int code);
    void DeliverEvent(int code);
    void DeliverReceive();

    // A failure the port reported, handled once from the event loop.
    enum class Failure { None, Recoverable, Fatal };

    QString programDir_;
    LinePort* line_ = nullptr;  // made at the first open, again when the transport or the echo changes
    Endpoint lineFor_;          // what line_ was made for: it serves every endpoint of that kind and echo
    Endpoint device_;           // what it was opened on
    int portNumber_ = 1;
    LineSettings settings_;
    int commEvent_ = 0;
    ReceiveBuffer received_{ReceiveBufferLimit};
    Failure failure_ = Failure::None;
    int failureCode_ = 0;           // the event a failure raises when the port is closed
    int portErrors_ = 0;            // errors the port reported, any kind
    QElapsedTimer clock_;
    std::deque<qint64> recoveries_; // clock_ times of recent reopens
    QString error_;
};

}  // namespace qh
