#pragma once
// A serial line as the programs use it: opened by device name at a baud rate,
// 8N1, no flow control. The window's control and the CLI's exchanges talk
// through this; each way of reaching a line (the system's serial port on
// Linux or on Windows, later a network line) is one transport behind it.
//
// Opened unbuffered: readyRead comes when bytes arrive, readAll takes them
// from the transport, write hands bytes to the driver at once.

#include <QIODevice>
#include <QString>

#include "protocol/endpoint.h"

namespace qh {

enum class LineError {
    None,
    Missing,     // no such device or port
    Busy,        // another program holds it
    Permission,  // the user may not open it
    Unplugged,   // a read failed: the device may be gone (the line stays open until closed)
    Other,       // any other failure; errorString() says which
};

class LinePort : public QIODevice {
    Q_OBJECT
public:
    using QIODevice::QIODevice;

    // False with lineError() and errorString() saying why. A line is made
    // for its kind of endpoint (MakeLinePort); another kind is refused.
    virtual bool Open(const Endpoint& line, qint32 baud) = 0;
    virtual bool SetBaudRate(qint32 baud) = 0;
    virtual qint32 BaudRate() const = 0;
    // Drops what was received and not yet read, in the driver too.
    virtual void ClearInput() = 0;
    virtual void ClearOutput() = 0;
    // Sends straight to the driver, or says why it could not.
    virtual Result<void, QString> Send(const QByteArray& bytes);
    // Waits up to `msecs` until the opened line can carry bytes: at once for
    // a serial port; a network line is connecting after Open. False with
    // lineError() and errorString() saying why.
    virtual bool WaitReady(int msecs);
    // The descriptor of a local serial terminal whose settings may be tuned
    // (a read threshold); -1 for any other transport.
    virtual int TerminalHandle() const { return -1; }

    LineError lineError() const { return error_; }
    bool isSequential() const override { return true; }

signals:
    // The open line broke (Unplugged or Other); later errors of the same
    // break may repeat it.
    void failed(qh::LineError error);
    // A line behind the network (IsRemote) is connected again after a break.
    void restored();

protected:
    // The path of a serial endpoint; nothing (and the failure recorded) for another kind.
    const SerialDevice* SerialOf(const Endpoint& line);
    // Records a failure of a call; false, for returning.
    bool Fail(LineError error, const QString& text);
    // Records and signals a break of the open line.
    void Break(LineError error, const QString& text);

private:
    LineError error_ = LineError::None;
};

}  // namespace qh
