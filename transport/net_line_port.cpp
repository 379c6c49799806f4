#include "transport/net_line_port.h"

#include <QEventLoop>
#include <chrono>
#include <algorithm>
#include <cstring>

namespace qh {

namespace {
SteadyTime Now() { return std::chrono::steady_clock::now(); }
}  // namespace

NetLinePort::NetLinePort(QObject* parent) : LinePort(parent), socket_(new QTcpSocket(this)) {
    // A flood is taken in slices; the rest waits in the system, which stops the peer.
    socket_->setReadBufferSize(kMostReadBytes);
    flooded_.setSingleShot(true);
    connect(&flooded_, &QTimer::timeout, this, &NetLinePort::OnSocketReadyRead);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { Follow(redial_.Woke(Now())); });
    connect(socket_, &QTcpSocket::connected, this, &NetLinePort::OnSocketConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &NetLinePort::OnSocketReadyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, &NetLinePort::OnSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &NetLinePort::OnSocketDisconnected);
}

NetLinePort::~NetLinePort() {
    // Without this, the abort below could signal into an object that is being destroyed.
    socket_->disconnect(this);
    socket_->abort();
}

bool NetLinePort::Open(const Endpoint& line, qint32 baud) {
    close();
    name_ = QString::fromStdString(EndpointText(line));
    const NetServer* server = ServerOf(line);
    if (!server) return Fail(LineError::Other, QStringLiteral("%1 is no network line").arg(name_));
    host_ = QString::fromStdString(server->host);
    port_ = server->port;
    baud_ = baud;
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    // True from here means that an attempt has begun, not that the server answered; that comes
    // later through attemptEnded or failed.
    Follow(redial_.Open(Now()));
    return true;
}

void NetLinePort::close() {
    redial_.Close();
    wake_.stop();
    flooded_.stop();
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

Result<void, QString> NetLinePort::Send(const QByteArray& bytes) {
    // Right after Open the line takes bytes, as a serial port does; they go
    // once the connection is made.
    if (redial_.IsConnecting() && !redial_.EverConnected()) {
        const QByteArray wire = Outgoing(bytes);
        if (!FitsQueue(pending_.size(), wire.size()))
            return Failed{QStringLiteral("%1 takes no more bytes before it is connected").arg(name_)};
        pending_ += wire;
        return {};
    }
    if (!Connected()) return Failed{QStringLiteral("not connected to %1 (%2)").arg(name_, errorString())};
    return WireWrite(Outgoing(bytes));
}

bool NetLinePort::WaitReady(int msecs) {
    if (redial_.IsConnecting()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(this, &NetLinePort::attemptEnded, &loop, &QEventLoop::quit);
        connect(&limit, &QTimer::timeout, this,
                [this, msecs] { ConnectFailed(QStringLiteral("no answer within %1 ms").arg(msecs)); });
        limit.start(msecs);
        loop.exec();
    }
    // Reached, even if lost at once (a server that resets, a greeting whose
    // write fails): from then on a break is the open line's, redialled.
    return redial_.EverConnected();
}

qint64 NetLinePort::bytesAvailable() const { return data_.size() + LinePort::bytesAvailable(); }

qint64 NetLinePort::bytesToWrite() const { return socket_->bytesToWrite(); }

bool NetLinePort::waitForReadyRead(int msecs) {
    if (!Connected()) return false;
    return socket_->waitForReadyRead(msecs);
}

qint64 NetLinePort::readData(char* data, qint64 maxSize) {
    // With 8 bytes held and 256 asked for, 8 are returned. With none held the result is 0, which
    // on a sequential device means nothing yet, not an error.
    const qint64 n = std::min<qint64>(maxSize, data_.size());
    std::memcpy(data, data_.constData(), static_cast<std::size_t>(n));
    data_.remove(0, static_cast<qsizetype>(n));
    return n;
}

qint64 NetLinePort::writeData(const char* data, qint64 size) {
    const Result<void, QString> sent = Send(QByteArray(data, static_cast<qsizetype>(size)));
    if (sent) return size;
    setErrorString(sent.error());
    return -1;
}

// The socket's queue grows only while the peer reads nothing: it is held
// to the bound, so such a peer costs no memory.
Result<void, QString> NetLinePort::WireWrite(const QByteArray& wire) {
    if (!FitsQueue(socket_->bytesToWrite(), wire.size())) return Failed{QString::fromLatin1(kPeerNotReadingText)};
    if (socket_->write(wire) != wire.size()) return Failed{socket_->errorString()};
    socket_->flush();  // on its way now, not on the next loop pass
    return {};
}

// The name lookup and the connect run in the event loop.
void NetLinePort::Follow(const Redial::Step& step) {
    switch (step.what) {
    case Redial::Step::Do::Nothing: break;
    case Redial::Step::Do::Connect:
        // Drops what is left of an earlier attempt, since the socket must be unconnected before
        // connectToHost.
        socket_->abort();
        socket_->connectToHost(host_, port_);
        break;
    case Redial::Step::Do::GiveUp:
        socket_->abort();
        pending_.clear();
        Break(LineError::Other, QStringLiteral("no answer within %1 ms").arg(kConnectLimitMs));
        emit attemptEnded();
        break;
    }
    if (!step.wakeAt) return wake_.stop();
    // Rounded up so the timer does not fire ahead of the engine's deadline: 0.3 ms left becomes 1
    // ms. A deadline already past becomes 0 and fires on the next loop pass.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*step.wakeAt - Now()).count();
    wake_.start(static_cast<int>(std::max<std::int64_t>(left, 0)));
}

void NetLinePort::OnSocketConnected() {
    if (!redial_.IsConnecting()) return;
    const bool again = redial_.Connected();
    wake_.stop();
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // a frame is small and waited for
    OnConnected();
    if (!pending_.isEmpty()) (void)WireWrite(pending_);
    pending_.clear();
    emit attemptEnded();
    if (again) emit restored();
}

void NetLinePort::OnSocketReadyRead() {
    if (!Connected() || flooded_.isActive()) return;
    const QByteArray wire = socket_->readAll();
    if (wire.size() >= kMostReadBytes) flooded_.start(kFloodPauseMs);
    const QByteArray data = Incoming(wire);
    if (data.isEmpty()) return;
    data_ += data;
    emit readyRead();
}

void NetLinePort::OnSocketError() {
    // A wait that ran out (Transaction peeks with waitForReadyRead(0)) is no break.
    if (socket_->error() == QAbstractSocket::SocketTimeoutError) return;
    if (redial_.IsConnecting()) return ConnectFailed(socket_->errorString());
    if (Connected()) LoseConnection(socket_->errorString());
}

void NetLinePort::OnSocketDisconnected() {
    // When an error signal has already reported the break, the engine is no longer connected and
    // the break is not reported twice.
    if (Connected()) LoseConnection(QStringLiteral("the device server closed the connection"));
}

// The engine's state changes before the socket is dropped, so the socket's
// own signals of the drop are ignored.
void NetLinePort::ConnectFailed(const QString& why) {
    if (!redial_.IsConnecting()) return;
    // Requests queued for the first connection end with its failure; otherwise a later attempt
    // would send them long after their senders gave up.
    pending_.clear();
    Follow(redial_.Broke(Now()));
    socket_->abort();
    Break(LineError::Other, why);
    emit attemptEnded();
}

void NetLinePort::LoseConnection(const QString& why) {
    // data_ is left alone, so bytes that arrived before the break can still be read until close or
    // ClearInput.
    Follow(redial_.Broke(Now()));
    socket_->abort();
    Break(LineError::Other, QStringLiteral("connection lost: %1").arg(why));
}

}  // namespace qh
