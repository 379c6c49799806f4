#include "serial/serial_comm_control.h"

#include <QMetaObject>

#include "transport/line_port_factory.h"
#include "transport/rtu_view_port.h"
#include "ports/port_map.h"

namespace qh {

SerialCommControl::SerialCommControl(const QString& programDir, QObject* parent)
    : CommControl(parent), programDir_(programDir)
{
    clock_.start();
}

SerialCommControl::~SerialCommControl()
{
    if (line_ == nullptr)
        return;
    line_->disconnect(this);
    line_->close();
}

// A line serves every device of its transport; a port mapped to another
// kind (a serial port, a network line), or marked otherwise as echoing, gets
// a line of its own.
void SerialCommControl::MakeLine(const Endpoint& target)
{
    if (line_ != nullptr && target.index() == lineFor_.index() && LineEchoes(target) == LineEchoes(lineFor_))
        return;
    if (line_ != nullptr) {
        line_->disconnect(this);
        line_->close();
        line_->deleteLater();
    }
    lineFor_ = target;
    // The window's frames and byte counts are RTU replies alone: a line framed
    // otherwise, or echoing the requests, is seen through a view.
    line_ = WindowView(MakeLinePort(target, this), target, LineEchoes(target), this).release();
    connect(line_, &LinePort::readyRead, this, &SerialCommControl::OnReadyRead);
    connect(line_, &LinePort::failed, this, &SerialCommControl::OnLineFailed);
}

bool SerialCommControl::LineOpen() const { return line_ != nullptr && line_->isOpen(); }

// --- port, settings, open and close ---

bool SerialCommControl::SetCommPort(int port)
{
    if (PortOpen())
        return Refuse(QStringLiteral("the port number cannot change while the port is open"));
    if (port < MinPort || port > MaxPort)
        return Refuse(QStringLiteral("port number %1 is not between %2 and %3").arg(port).arg(MinPort).arg(MaxPort));
    portNumber_ = port;
    return true;
}

int SerialCommControl::CommPort() const { return portNumber_; }

// Stored for the next open; an open port keeps the settings it was opened with.
bool SerialCommControl::SetSettings(const QString& settings)
{
    const std::optional<LineSettings> parsed = ParseLineSettings(settings);
    if (!parsed)
        return Refuse(QStringLiteral("line settings \"%1\" not supported (expected <baud>,N,8,1)").arg(settings));
    settings_ = *parsed;
    return true;
}

QString SerialCommControl::Settings() const { return FormatLineSettings(settings_); }

// While a recovery is pending the port counts as open: it most likely stays so.
bool SerialCommControl::PortOpen() const { return LineOpen() && failure_ != Failure::Fatal; }

bool SerialCommControl::SetPortOpen(bool open)
{
    if (!open) {
        Close();
        return true;
    }
    return Open();
}

bool SerialCommControl::Open()
{
    if (PortOpen())
        return true;
    Close();  // a failed port whose close is still queued

    const Result<Endpoint, UnusableLink> target = EndpointForPort(portNumber_, programDir_);
    if (!target) {
        error_ = QStringLiteral("cannot open COM%1 (%2): %3")
                     .arg(portNumber_)
                     .arg(QString::fromStdString(target.error().text), QString::fromStdString(target.error().why));
        return false;
    }
    MakeLine(*target);
    // The line locks the port, so a second opener is refused.
    if (!line_->Open(*target, settings_.baudRate)) {
        error_ = QStringLiteral("cannot open COM%1 (%2): %3")
                     .arg(portNumber_)
                     .arg(QString::fromStdString(EndpointText(*target)), line_->errorString());
        return false;
    }
    device_ = *target;
    DiscardReceived();
    recoveries_.clear();
    return true;
}

void SerialCommControl::Close()
{
    if (LineOpen())
        line_->close();
    failure_ = Failure::None;
    DiscardReceived();
}

// --- modes, buffers and thresholds ---

bool SerialCommControl::SetInputMode(int mode)
{
    if (mode != 1)
        return Refuse(QStringLiteral("input mode %1 not supported (only 1, bytes)").arg(mode));
    return true;
}

bool SerialCommControl::SetInputLen(int len)
{
    if (len != 0)
        return Refuse(QStringLiteral("input length %1 not supported (only 0, all bytes)").arg(len));
    return true;
}

int SerialCommControl::InBufferCount() const { return int(received_.Count()); }

bool SerialCommControl::SetInBufferCount(int count)
{
    if (count != 0)
        return Refuse(QStringLiteral("the receive buffer can only be emptied (0)"));
    DiscardReceived();
    if (PortOpen())
        line_->ClearInput();
    return true;
}

int SerialCommControl::OutBufferCount() const { return PortOpen() ? int(line_->bytesToWrite()) : 0; }

bool SerialCommControl::SetOutBufferCount(int count)
{
    if (count != 0)
        return Refuse(QStringLiteral("the send buffer can only be emptied (0)"));
    if (PortOpen())
        line_->ClearOutput();
    return true;
}

bool SerialCommControl::SetSThreshold(int count)
{
    if (count != 0)
        return Refuse(QStringLiteral("send events are not supported (send threshold must be 0)"));
    return true;
}

// Takes effect with the next bytes that arrive; never raises an event by itself.
bool SerialCommControl::SetRThreshold(int count)
{
    if (count < 0)
        return Refuse(QStringLiteral("receive threshold %1 is negative").arg(count));
    received_.SetThreshold(count);
    return true;
}

int SerialCommControl::RThreshold() const { return received_.Threshold(); }

// --- data ---

bool SerialCommControl::Output(const QByteArray& bytes)
{
    if (!PortOpen())
        return Refuse(QStringLiteral("the port is not open"));
    const int errorsBefore = portErrors_;
    // The line hands the bytes to the driver at once.
    if (line_->write(bytes) != bytes.size())
        return Refuse(QStringLiteral("write failed: %1").arg(line_->errorString()));
    if (portErrors_ != errorsBefore)
        return Refuse(QStringLiteral("write failed: %1").arg(line_->errorString()));
    return true;
}

QByteArray SerialCommControl::Input()
{
    const std::vector<std::uint8_t> bytes = received_.TakeAll();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

int SerialCommControl::CommEvent() const { return commEvent_; }

QString SerialCommControl::errorString() const { return error_; }

bool SerialCommControl::Refuse(const QString& why)
{
    error_ = why;
    return false;
}

void SerialCommControl::DiscardReceived()
{
    received_.Clear();
}

// --- from the port ---

// readyRead only ever comes from the event loop (nothing here waits for it),
// so the receive event is raised right away rather than a loop pass later.
void SerialCommControl::OnReadyRead()
{
    // Always drain the port, so the driver never backs up while nobody reads.
    const QByteArray arrived = line_->readAll();
    const ReceiveBuffer::Arrival due = received_.Append(
        {reinterpret_cast<const std::uint8_t*>(arrived.constData()), std::size_t(arrived.size())});
    if (due.raiseReceive)
        DeliverReceive();
    if (due.reportOverflow)
        QueueEvent(CommEvents::RxOver);
    // Bytes that the port read while a handler ran a nested event loop got
    // no readyRead of their own.
    if (LineOpen() && line_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SerialCommControl::OnReadyRead, Qt::QueuedConnection);
}

// A line may repeat an error endlessly once the device is gone and still
// claim to be open, so the first one counts and the rest are ignored until it
// is handled from the event loop (not inside the line's own signal).
void SerialCommControl::OnLineFailed(LineError error)
{
    ++portErrors_;
    if (failure_ != Failure::None || !LineOpen())
        return;
    // A failed read may be a device gone or a passing fault: a reopen tells.
    if (error == LineError::Unplugged) {
        failure_ = Failure::Recoverable;
        failureCode_ = CommEvents::DeviceLost;
    } else {
        failure_ = Failure::Fatal;
        failureCode_ = CommEvents::IoError;
    }
    error_ = line_->errorString();
    QMetaObject::invokeMethod(this, &SerialCommControl::HandleFailure, Qt::QueuedConnection);
}

void SerialCommControl::HandleFailure()
{
    if (failure_ == Failure::None)
        return;  // closed or reopened meanwhile
    if (failure_ == Failure::Recoverable && RecoveryAllowed() && Reopen()) {
        failure_ = Failure::None;
        DeliverEvent(CommEvents::Overrun);  // bytes may have been lost meanwhile
        return;
    }
    const int code = failureCode_;
    Close();
    DeliverEvent(code);
}

// A device that fails again and again right after each reopen is as good as gone.
bool SerialCommControl::RecoveryAllowed()
{
    const qint64 now = clock_.elapsed();
    while (!recoveries_.empty() && now - recoveries_.front() >= RecoveryWindowMs)
        recoveries_.pop_front();
    if (int(recoveries_.size()) >= MaxRecoveries)
        return false;
    recoveries_.push_back(now);
    return true;
}

// Same device, same line settings; our receive buffer is kept.
bool SerialCommControl::Reopen()
{
    line_->close();
    return line_->Open(device_, line_->BaudRate());
}

// --- events ---

void SerialCommControl::QueueEvent(int code)
{
    QMetaObject::invokeMethod(this, [this, code] { DeliverEvent(code); }, Qt::QueuedConnection);
}

void SerialCommControl::DeliverEvent(int code)
{
    commEvent_ = code;
    emit OnComm();
}

void SerialCommControl::DeliverReceive()
{
    if (!received_.TakeReceiveDue())
        return;
    DeliverEvent(CommEvents::Receive);
}

}  // namespace qh
