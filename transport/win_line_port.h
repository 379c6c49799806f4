#pragma once
// The line on the Win32 serial API (the Windows transport).
//
// One overlapped WaitCommEvent(EV_RXCHAR) is always pending while the port
// is open; its event handle wakes the Qt loop through a QWinEventNotifier.
// Then whatever the driver holds is read at once (the timeouts make ReadFile
// return with what is there) and readyRead follows. A wait or read that
// fails means the device is gone: failed(Unplugged). Writes are overlapped
// and waited for, so the bytes are with the driver when write() returns.

#include <QByteArray>
#include <QWinEventNotifier>
#include <windows.h>

#include "transport/line_port.h"

namespace qh {

class WinLinePort final : public LinePort {
    Q_OBJECT
public:
    explicit WinLinePort(QObject* parent = nullptr);
    ~WinLinePort() override;

    bool Open(const Endpoint& line, qint32 baud) override;
    void close() override;
    bool SetBaudRate(qint32 baud) override;
    qint32 BaudRate() const override;
    void ClearInput() override;
    void ClearOutput() override;

    qint64 bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void ArmWait();
    void OnWaitDone();
    bool TakeFromDriver();
    void LineBroke(DWORD code);
    void Shut();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    qint32 baud_ = 9600;
    bool rs485_ = false;  // RTS toggled: kept when the rate changes
    OVERLAPPED waitOverlapped_{};
    DWORD eventMask_ = 0;
    bool waitPending_ = false;
    QWinEventNotifier* notifier_ = nullptr;
    QByteArray received_;
};

}  // namespace qh
