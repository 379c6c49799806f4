#pragma once
// The serial control on QSerialPort.
//
// Received bytes are moved from the port into our own bounded buffer as soon
// as they arrive. Events (receive threshold reached, buffer overflow, device
// lost) are queued and delivered from the event loop, one OnComm each.
// A port that fails (device gone, read or write error) raises one event and
// is closed, however often QSerialPort repeats the error.

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include "serial/comm_control.h"
#include "serial/line_settings.h"
#include "serial/receive_buffer.h"

namespace qh {

class SerialCommControl final : public CommControl {
    Q_OBJECT
public:
    // Bytes beyond this many are dropped until the buffer is emptied.
    static constexpr int ReceiveBufferLimit = 64 * 1024;
    static constexpr int MinPort = 1;
    static constexpr int MaxPort = 255;

    // programDir is where ports/COMn links are looked up.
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
    bool Open();
    void Close();
    void DiscardReceived();

    void OnReadyRead();
    void OnPortError(QSerialPort::SerialPortError error);
    void CloseAfterFailure();

    void QueueEvent(int code);
    void DeliverEvent(int code);
    void DeliverReceive();

    QString programDir_;
    QSerialPort* port_;
    int portNumber_ = 1;
    LineSettings settings_;
    int commEvent_ = 0;
    ReceiveBuffer received_{ReceiveBufferLimit};
    bool failed_ = false;           // the port failed; its close is queued
    QString error_;
};

}  // namespace qh
