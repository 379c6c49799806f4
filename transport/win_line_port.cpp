#include "transport/win_line_port.h"

#include <QMetaObject>
#include <algorithm>
#include <cstring>

#include "transport/win_comm_setup.h"

namespace qh {

namespace {

// An overlapped call, waited for to its end; the bytes moved, or -1 with
// GetLastError() set.
qint64 Finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD done) {
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return -1;
    if (!::GetOverlappedResult(handle, &overlapped, &done, TRUE)) return -1;
    return qint64(done);
}

// One overlapped read or write with its own event, waited for.
template <typename Call>
qint64 Transfer(HANDLE handle, Call call) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return -1;
    DWORD done = 0;
    const BOOL started = call(&overlapped, &done);
    const qint64 result = Finish(handle, overlapped, started, done);
    const DWORD code = ::GetLastError();
    ::CloseHandle(overlapped.hEvent);
    ::SetLastError(code);
    return result;
}

}  // namespace

WinLinePort::WinLinePort(QObject* parent) : LinePort(parent) {
    waitOverlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    notifier_ = new QWinEventNotifier(waitOverlapped_.hEvent, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QWinEventNotifier::activated, this, &WinLinePort::OnWaitDone);
}

WinLinePort::~WinLinePort() {
    Shut();
    delete notifier_;
    ::CloseHandle(waitOverlapped_.hEvent);
}

bool WinLinePort::Open(const Endpoint& line, qint32 baud) {
    close();
    const SerialDevice* serial = SerialOf(line);
    if (!serial) return false;
    const QString device = QString::fromStdString(serial->path);
    baud_ = baud;
    LineError error = LineError::Other;
    QString text;
    handle_ = OpenComm(device, error, text);
    if (handle_ == INVALID_HANDLE_VALUE) return Fail(error, text);
    if (!SetUpComm(handle_, baud, text)) {
        Shut();
        return Fail(LineError::Other, QStringLiteral("cannot set %1 baud, 8N1: %2").arg(baud).arg(text));
    }
    rs485_ = serial->rs485;
    if (rs485_ && !SetRtsToggle(handle_, text)) {
        Shut();
        return Fail(LineError::Other, text);
    }
    received_.clear();
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    ArmWait();
    return true;
}

void WinLinePort::close() {
    Shut();
    received_.clear();
    if (isOpen()) LinePort::close();
}

// Ends the pending wait before the handle goes: the system writes into
// waitOverlapped_ until the wait is over.
void WinLinePort::Shut() {
    notifier_->setEnabled(false);
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (waitPending_) {
        ::SetCommMask(handle_, 0);
        ::CancelIoEx(handle_, &waitOverlapped_);
        DWORD ignored = 0;
        ::GetOverlappedResult(handle_, &waitOverlapped_, &ignored, TRUE);
        waitPending_ = false;
    }
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool WinLinePort::SetBaudRate(qint32 baud) {
    QString text;
    if (handle_ != INVALID_HANDLE_VALUE && !SetCommBaud(handle_, baud, rs485_, text))
        return Fail(LineError::Other, QStringLiteral("cannot set %1 baud: %2").arg(baud).arg(text));
    baud_ = baud;
    return true;
}

qint32 WinLinePort::BaudRate() const { return baud_; }

void WinLinePort::ClearInput() {
    if (handle_ != INVALID_HANDLE_VALUE) ::PurgeComm(handle_, PURGE_RXCLEAR);
    received_.clear();
}

void WinLinePort::ClearOutput() {
    if (handle_ != INVALID_HANDLE_VALUE) ::PurgeComm(handle_, PURGE_TXCLEAR);
}

qint64 WinLinePort::bytesAvailable() const { return received_.size() + LinePort::bytesAvailable(); }

// Takes what the driver holds now, waiting up to `msecs` for the first byte.
bool WinLinePort::waitForReadyRead(int msecs) {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    if (waitPending_ && ::WaitForSingleObject(waitOverlapped_.hEvent, DWORD(std::max(msecs, 0))) == WAIT_OBJECT_0) {
        OnWaitDone();
        return true;
    }
    const qsizetype before = received_.size();
    if (!TakeFromDriver()) return false;
    if (received_.size() == before) return false;
    emit readyRead();
    return true;
}

qint64 WinLinePort::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, received_.size());
    std::memcpy(data, received_.constData(), size_t(n));
    received_.remove(0, qsizetype(n));
    return n;
}

qint64 WinLinePort::writeData(const char* data, qint64 size) {
    if (handle_ == INVALID_HANDLE_VALUE) return -1;
    const qint64 written = Transfer(handle_, [&](OVERLAPPED* overlapped, DWORD* done) {
        return ::WriteFile(handle_, data, DWORD(size), done, overlapped);
    });
    if (written < 0) {
        const DWORD code = ::GetLastError();
        setErrorString(SystemErrorText(code));
        // Reported from the loop, as the other transports do, not inside write().
        QMetaObject::invokeMethod(this, [this, code] {
            if (isOpen()) Break(LineError::Other, SystemErrorText(code));
        }, Qt::QueuedConnection);
        return -1;
    }
    if (written > 0) QMetaObject::invokeMethod(this, [this, written] { emit bytesWritten(written); }, Qt::QueuedConnection);
    return written;
}

void WinLinePort::ArmWait() {
    ::ResetEvent(waitOverlapped_.hEvent);
    eventMask_ = 0;
    if (::WaitCommEvent(handle_, &eventMask_, &waitOverlapped_) || ::GetLastError() == ERROR_IO_PENDING) {
        // A wait that finished at once has set the event too.
        waitPending_ = true;
        notifier_->setEnabled(true);
        return;
    }
    LineBroke(::GetLastError());
}

void WinLinePort::OnWaitDone() {
    if (!waitPending_) return;
    DWORD ignored = 0;
    if (!::GetOverlappedResult(handle_, &waitOverlapped_, &ignored, FALSE)) {
        const DWORD code = ::GetLastError();
        // A wake-up for a wait already taken (waitForReadyRead got there
        // first and armed the next): the wait under way goes on.
        if (code == ERROR_IO_INCOMPLETE) return;
        // Wine ends a pending wait when the input is purged (ClearInput): wait again.
        if (code != ERROR_OPERATION_ABORTED) {
            notifier_->setEnabled(false);
            waitPending_ = false;
            return LineBroke(code);
        }
    }
    notifier_->setEnabled(false);
    waitPending_ = false;
    const qsizetype before = received_.size();
    if (!TakeFromDriver()) return;
    ArmWait();
    if (received_.size() != before) emit readyRead();
}

// Reads all the driver holds; false (and the line reported broken) on failure.
bool WinLinePort::TakeFromDriver() {
    for (;;) {
        COMSTAT status{};
        DWORD errors = 0;
        if (!::ClearCommError(handle_, &errors, &status)) {
            LineBroke(::GetLastError());
            return false;
        }
        if (status.cbInQue == 0) return true;
        const qsizetype at = received_.size();
        received_.resize(at + qsizetype(status.cbInQue));
        const qint64 got = Transfer(handle_, [&](OVERLAPPED* overlapped, DWORD* done) {
            return ::ReadFile(handle_, received_.data() + at, status.cbInQue, done, overlapped);
        });
        if (got < 0) {
            received_.resize(at);
            LineBroke(::GetLastError());
            return false;
        }
        received_.resize(at + qsizetype(got));
        if (got == 0) return true;
    }
}

// A port that fails to wait or read has lost its device (an adapter pulled).
void WinLinePort::LineBroke(DWORD code) {
    notifier_->setEnabled(false);
    Break(LineError::Unplugged, SystemErrorText(code));
}

}  // namespace qh
