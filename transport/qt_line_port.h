#pragma once
// The line on QtSerialPort (the Linux transport).

#include <QLockFile>
#include <QSerialPort>
#include <memory>

#include "transport/line_port.h"

namespace qh {

class QtLinePort final : public LinePort {
    Q_OBJECT
public:
    explicit QtLinePort(QObject* parent = nullptr);
    ~QtLinePort() override;

    bool Open(const Endpoint& line, qint32 baud) override;
    void close() override;
    bool SetBaudRate(qint32 baud) override;
    qint32 BaudRate() const override;
    void ClearInput() override;
    void ClearOutput() override;
    Result<void, QString> Send(const QByteArray& bytes) override;
    int TerminalHandle() const override;
    // Whether the driver took low latency when the port was opened.
    bool LowLatency() const { return lowLatency_; }

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void OnPortError(QSerialPort::SerialPortError error);

    QSerialPort* port_;
    bool lowLatency_ = false;
    // Deleting a QLockFile releases a lock it holds, so resetting this pointer gives the device up
    // to others.
    std::unique_ptr<QLockFile> deviceLock_;  // the device's own, when opened by another name
};

}  // namespace qh
