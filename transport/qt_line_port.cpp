#include "transport/qt_line_port.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <span>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "posix/port_lock.h"
#include "posix/serial_driver.h"
#include "posix/terminal_line.h"
#include "posix/write_all.h"

namespace qh {

namespace {

// QSerialPort reports a held port and a forbidden one alike as a permission
// error; the file's own permissions tell them apart.
bool MayReadAndWrite(const QString& device) {
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
}

LineError OpenErrorOf(QSerialPort::SerialPortError error, const QString& device) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LineError::Missing;
    case QSerialPort::PermissionError:
        return MayReadAndWrite(device) ? LineError::Busy : LineError::Permission;
    default:
        return LineError::Other;
    }
}

// QSerialPort locks the port by the name it was given. Behind a link (a
// ports/COMn entry, /dev/serial/by-id/...) the device itself is locked too,
// so that one device is one port whatever name each program opens it by.
// Nothing to lock when the name is the device, or leads nowhere.
std::unique_ptr<QLockFile> DeviceLockFor(const QString& device) {
    const std::optional<std::string> real = DeviceBehindLink(QFile::encodeName(device).toStdString());
    const std::optional<std::string> path = real ? LockFilePath(*real, LockFolders()) : std::nullopt;
    return path ? std::make_unique<QLockFile>(QString::fromStdString(*path)) : nullptr;
}

// A lock whose process has ended, which this user may not remove (another
// user's, in the sticky lock folder): it holds nothing.
bool LeftByTheDead(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program) || pid <= 0) return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A read that ends (0 bytes) is a hang-up, which leaves no errno of its own:
// QSerialPort's text would be whatever call failed last.
bool HungUp(const QSerialPort& port) {
    pollfd line{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & POLLHUP);
}

}  // namespace

QtLinePort::QtLinePort(QObject* parent) : LinePort(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, &QtLinePort::readyRead);
    connect(port_, &QSerialPort::bytesWritten, this, &QtLinePort::bytesWritten);
    connect(port_, &QSerialPort::errorOccurred, this, &QtLinePort::OnPortError);
}

QtLinePort::~QtLinePort() {
    port_->disconnect(this);
    if (port_->isOpen()) port_->close();
}

bool QtLinePort::Open(const Endpoint& line, qint32 baud) {
    close();
    const SerialDevice* serial = SerialOf(line);
    if (!serial) return false;
    const QString device = QString::fromStdString(serial->path);
    port_->setPortName(device);
    port_->setBaudRate(baud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    std::unique_ptr<QLockFile> deviceLock = DeviceLockFor(device);
    if (deviceLock && !deviceLock->tryLock(0)) {
        if (deviceLock->error() == QLockFile::LockFailedError && !LeftByTheDead(*deviceLock)) {
            Fail(LineError::Busy, QStringLiteral("the device is locked under another name"));
            return false;
        }
        deviceLock.reset();  // cannot be made here: the name's own lock is all there is
    }
    // QSerialPort locks the port, so a second opener is refused.
    if (!port_->open(QIODevice::ReadWrite)) {
        const LineError error = OpenErrorOf(port_->error(), device);
        Fail(error, port_->errorString());
        port_->clearError();
        return false;
    }
    // What the plain road's terminal asks of the driver too.
    const Result<DriverSetUp, std::string> driver = SetUpDriver(static_cast<int>(port_->handle()), serial->rs485);
    if (!driver) {
        port_->close();
        return Fail(LineError::Other, QString::fromStdString(driver.error()));
    }
    lowLatency_ = driver->lowLatency;
    // As QSerialPort does with its own: held while open, and never stale then.
    if (deviceLock) deviceLock->setStaleLockTime(0);
    deviceLock_ = std::move(deviceLock);
    return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void QtLinePort::close() {
    if (port_->isOpen()) port_->close();
    deviceLock_.reset();
    if (isOpen()) LinePort::close();
}

bool QtLinePort::SetBaudRate(qint32 baud) {
    if (port_->setBaudRate(baud)) return true;
    return Fail(LineError::Other, port_->errorString());
}

qint32 QtLinePort::BaudRate() const { return port_->baudRate(); }

// Straight to the driver on Unix; QSerialPort's own clear touches only its buffer elsewhere.
void QtLinePort::ClearInput() {
    ::tcflush(port_->handle(), TCIFLUSH);
    port_->readAll();
}

void QtLinePort::ClearOutput() { port_->clear(QSerialPort::Output); }

// Straight to the driver on Unix: QSerialPort's own write adds a write
// notifier and event-loop wake-ups to every request, a third of the system
// calls of a poll.
Result<void, QString> QtLinePort::Send(const QByteArray& bytes) {
    // No wait: a terminal that takes no bytes now must not hold the event loop.
    const Result<void, WriteFault> written =
        WriteAll(static_cast<int>(port_->handle()), Descriptor::Terminal,
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
                 std::chrono::steady_clock::now(), -1);
    if (!written) return Failed{QString::fromStdString(written.error().why)};
    return {};
}

int QtLinePort::TerminalHandle() const {
    return port_->isOpen() ? static_cast<int>(port_->handle()) : -1;
}

qint64 QtLinePort::bytesAvailable() const { return port_->bytesAvailable() + LinePort::bytesAvailable(); }

qint64 QtLinePort::bytesToWrite() const { return port_->bytesToWrite(); }

bool QtLinePort::waitForReadyRead(int msecs) { return port_->waitForReadyRead(msecs); }

qint64 QtLinePort::readData(char* data, qint64 maxSize) { return port_->read(data, maxSize); }

// Handed to the driver now rather than on the next loop pass.
qint64 QtLinePort::writeData(const char* data, qint64 size) {
    const qint64 written = port_->write(data, size);
    if (written < 0) {
        setErrorString(port_->errorString());
        return written;
    }
    port_->flush();
    return written;
}

// Only errors that break the line are passed on; those of single calls
// (a refused setting, a timeout) come back from the call itself.
void QtLinePort::OnPortError(QSerialPort::SerialPortError error) {
    switch (error) {
    // A read that finds nothing after a read notification (EAGAIN) comes as
    // ResourceError, just like EIO from a removed device; read() returning 0
    // (hung up) comes as ReadError. Only a reopen tells them apart.
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        Break(LineError::Unplugged, HungUp(*port_) ? QString::fromLatin1(kHungUp) : port_->errorString());
        break;
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        Break(LineError::Other, port_->errorString());
        break;
    default:
        break;
    }
}

}  // namespace qh
