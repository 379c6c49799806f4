#include "transport/net_line_port.h"

#include <QEventLoop>
#include <algorithm>
#include <cstring>

namespace qh {

NetLinePort::NetLinePort(QObject* parent) : LinePort(parent), socket_(new QTcpSocket(this)) {
    connectLimit_.setSingleShot(true);
    retry_.setSingleShot(true);
    connect(&connectLimit_, &QTimer::timeout, this,
            [this] { ConnectFailed(QStringLiteral("no answer within %1 ms").arg(kConnectLimitMs)); });
    connect(&retry_, &QTimer::timeout, this, &NetLinePort::Connect);
    connect(socket_, &QTcpSocket::connected, this, &NetLinePort::OnSocketConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &NetLinePort::OnSocketReadyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, &NetLinePort::OnSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &NetLinePort::OnSocketDisconnected);
}

NetLinePort::~NetLinePort() {
    socket_->disconnect(this);
    socket_->abort();
}

bool NetLinePort::Open(const QString& device, qint32 baud) {
    close();
    const Result<LineUrl, QString> url = ParseLineUrl(device);
    if (!url) return Fail(LineError::Missing, url.error());
    url_ = *url;
    baud_ = baud;
    everConnected_ = false;
    backoff_ = {};
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    Connect();
    return true;
}

void NetLinePort::close() {
    state_ = State::Closed;
    connectLimit_.stop();
    retry_.stop();
    socket_->abort();
    data_.clear();
    pending_.clear();
    if (isOpen()) LinePort::close();
}

bool NetLinePort::SetBaudRate(qint32 baud) {
    baud_ = baud;
    return true;
}

void NetLinePort::ClearInput() {
    if (Connected()) Incoming(socket_->readAll());  // a protocol on top still hears its commands
    data_.clear();
}

void NetLinePort::ClearOutput() {}

QString NetLinePort::Send(const QByteArray& bytes) {
    // Right after Open the line takes bytes, as a serial port does; they go
    // once the connection is made.
    if (state_ == State::Connecting && !everConnected_) {
        pending_ += Outgoing(bytes);
        return {};
    }
    if (!Connected()) return QStringLiteral("not connected to %1 (%2)").arg(url_.Text(), errorString());
    if (!WireWrite(Outgoing(bytes))) return socket_->errorString();
    return {};
}

bool NetLinePort::WaitReady(int msecs) {
    if (state_ == State::Connecting) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(this, &NetLinePort::attemptEnded, &loop, &QEventLoop::quit);
        connect(&limit, &QTimer::timeout, this,
                [this, msecs] { ConnectFailed(QStringLiteral("no answer within %1 ms").arg(msecs)); });
        limit.start(msecs);
        loop.exec();
    }
    return Connected();
}

qint64 NetLinePort::bytesAvailable() const { return data_.size() + LinePort::bytesAvailable(); }

qint64 NetLinePort::bytesToWrite() const { return socket_->bytesToWrite(); }

bool NetLinePort::waitForReadyRead(int msecs) {
    if (!Connected()) return false;
    return socket_->waitForReadyRead(msecs);
}

qint64 NetLinePort::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, data_.size());
    std::memcpy(data, data_.constData(), static_cast<std::size_t>(n));
    data_.remove(0, static_cast<qsizetype>(n));
    return n;
}

qint64 NetLinePort::writeData(const char* data, qint64 size) {
    const QString failure = Send(QByteArray(data, static_cast<qsizetype>(size)));
    if (failure.isEmpty()) return size;
    setErrorString(failure);
    return -1;
}

bool NetLinePort::WireWrite(const QByteArray& wire) {
    if (socket_->write(wire) != wire.size()) return false;
    socket_->flush();  // on its way now, not on the next loop pass
    return true;
}

// The name lookup and the connect run in the event loop.
void NetLinePort::Connect() {
    state_ = State::Connecting;
    socket_->abort();
    socket_->connectToHost(url_.host, url_.port);
    connectLimit_.start(kConnectLimitMs);
}

void NetLinePort::OnSocketConnected() {
    if (state_ != State::Connecting) return;
    connectLimit_.stop();
    state_ = State::Connected;
    backoff_.Connected();
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // a frame is small and waited for
    OnConnected();
    if (!pending_.isEmpty()) WireWrite(pending_);
    pending_.clear();
    const bool again = everConnected_;
    everConnected_ = true;
    emit attemptEnded();
    if (again) emit restored();
}

void NetLinePort::OnSocketReadyRead() {
    if (state_ != State::Connected) return;
    const QByteArray data = Incoming(socket_->readAll());
    if (data.isEmpty()) return;
    data_ += data;
    emit readyRead();
}

void NetLinePort::OnSocketError() {
    // A wait that ran out (Transaction peeks with waitForReadyRead(0)) is no break.
    if (socket_->error() == QAbstractSocket::SocketTimeoutError) return;
    if (state_ == State::Connecting) return ConnectFailed(socket_->errorString());
    if (state_ == State::Connected) LoseConnection(socket_->errorString());
}

void NetLinePort::OnSocketDisconnected() {
    if (state_ == State::Connected) LoseConnection(QStringLiteral("the device server closed the connection"));
}

void NetLinePort::ConnectFailed(const QString& why) {
    if (state_ != State::Connecting) return;
    connectLimit_.stop();
    pending_.clear();
    ScheduleReconnect();
    Break(LineError::Other, why);
    emit attemptEnded();
}

void NetLinePort::LoseConnection(const QString& why) {
    ScheduleReconnect();
    Break(LineError::Other, QStringLiteral("connection lost: %1").arg(why));
}

// Set before the socket is dropped, so its own signals of the drop are ignored.
void NetLinePort::ScheduleReconnect() {
    state_ = State::Waiting;
    socket_->abort();
    retry_.start(backoff_.NextMs());
}

}  // namespace qh
