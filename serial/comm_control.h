#pragma once
// The serial control the main window talks through (MSComm1). Members keep
// the names the handlers use. Setters return false when the control refuses
// the value or the action; errorString() then says why. Events are always
// delivered later, from the event loop of the owning thread, never from
// inside a setter or Output().

#include <QByteArray>
#include <QObject>
#include <QString>

namespace qh {

namespace CommEvents {
inline constexpr int Receive = 2;         // the receive threshold was reached
inline constexpr int Frame = 1004;        // framing error on the line
inline constexpr int Overrun = 1006;      // bytes lost in the device, or while the port was
                                          // reopened after a read failure (it stays open)
inline constexpr int RxOver = 1008;       // our receive buffer overflowed; bytes were dropped
inline constexpr int RxParity = 1009;     // parity error
inline constexpr int DeviceLost = 1100;   // the device went away; the port is now closed
inline constexpr int IoError = 1101;      // any other read or write failure; the port is now closed
}  // namespace CommEvents

class CommControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CommControl() override = default;

    // Port number, 1 for COM1. Accepted only while the port is closed.
    virtual bool SetCommPort(int port) = 0;
    virtual int CommPort() const = 0;

    // "<baud>,N,8,1". A text the control cannot apply is refused and the
    // previous settings stay.
    virtual bool SetSettings(const QString& settings) = 0;
    virtual QString Settings() const = 0;

    virtual bool PortOpen() const = 0;
    // true opens with the current port and settings (false and closed on
    // failure); false closes.
    virtual bool SetPortOpen(bool open) = 0;

    virtual bool SetInputMode(int mode) = 0;   // 1: byte mode (the only mode)
    virtual bool SetInputLen(int len) = 0;     // 0: Input takes every buffered byte
    virtual int InBufferCount() const = 0;
    virtual bool SetInBufferCount(int count) = 0;   // 0 discards buffered bytes
    virtual int OutBufferCount() const = 0;
    virtual bool SetOutBufferCount(int count) = 0;  // 0 discards unsent bytes
    virtual bool SetSThreshold(int count) = 0;
    virtual bool SetRThreshold(int count) = 0;      // 0: no receive events
    virtual int RThreshold() const = 0;

    virtual bool Output(const QByteArray& bytes) = 0;  // false when not sent
    virtual QByteArray Input() = 0;                     // all buffered bytes, removed
    virtual int CommEvent() const = 0;                  // code of the event being handled

    virtual QString errorString() const = 0;

signals:
    // One event; read CommEvent() to learn which.
    void OnComm();
};

}  // namespace qh
