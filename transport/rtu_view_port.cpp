/*
 * Wraps another line so that its user reads and writes plain RTU bytes. Going out, a request is
 * first noted by the echo filter, then framed for the gateway, then sent on the inner line. Coming
 * in, the same views run in reverse order, and what is left gathers in taken_, which reads drain.
 * Open and ClearInput empty taken_ and both views together, so no half frame or awaited echo
 * outlives the bytes it belongs to.
 */
#include "transport/rtu_view_port.h"

#include <span>

namespace qh {

namespace {

std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

QByteArray Array(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

RtuViewPort::RtuViewPort(std::unique_ptr<LinePort> inner, Views views, QObject* parent)
    : LinePort(parent), inner_(inner.release()) {
    // release() gave up the ownership, so from here on this parent is what deletes the inner line.
    inner_->setParent(this);
    if (views.modbusTcp) mbap_.emplace();
    if (views.echo) echo_.emplace();
    connect(inner_, &LinePort::readyRead, this, &RtuViewPort::OnInnerReadyRead);
    connect(inner_, &LinePort::failed, this, [this](LineError error) { Break(error, inner_->errorString()); });
    connect(inner_, &LinePort::restored, this, &LinePort::restored);
}

bool RtuViewPort::Open(const Endpoint& line, qint32 baud) {
    taken_.clear();
    if (mbap_) mbap_->Clear();
    if (echo_) echo_->Clear();
    if (!inner_->Open(line, baud)) return Fail(inner_->lineError(), inner_->errorString());
    return LinePort::open(QIODevice::ReadWrite | QIODevice::Unbuffered) || Fail(LineError::Other, errorString());
}

void RtuViewPort::close() {
    inner_->close();
    taken_.clear();
    LinePort::close();
}

bool RtuViewPort::WaitReady(int msecs) {
    if (inner_->WaitReady(msecs)) return true;
    return Fail(inner_->lineError(), inner_->errorString());
}

void RtuViewPort::ClearInput() {
    inner_->ClearInput();
    taken_.clear();
    if (mbap_) mbap_->Clear();
    if (echo_) echo_->Clear();
}

Result<void, QString> RtuViewPort::Send(const QByteArray& bytes) {
    // Noted in RTU form, before the framing: Take runs the echo filter on bytes already unframed,
    // so both sides compare alike.
    if (echo_) echo_->Sent(Bytes(bytes));
    if (!mbap_) return inner_->Send(bytes);
    const std::optional<std::vector<std::uint8_t>> framed = mbap_->Outgoing(Bytes(bytes));
    // A gateway could forward no part of a frame: nothing goes out, and no reply comes.
    if (!framed) return {};
    return inner_->Send(Array(*framed));
}

qint64 RtuViewPort::writeData(const char* data, qint64 size) {
    // The result counts the caller's RTU bytes, not the framed ones: an 8-byte request returns 8
    // whatever its length on the wire.
    const Result<void, QString> sent = Send(QByteArray(data, size));
    if (!sent) {
        setErrorString(sent.error());
        return -1;
    }
    return size;
}

// False also when bytes came but the views kept them all, such as an echo, so readyRead is not
// emitted with nothing to read.
bool RtuViewPort::Take() {
    const QByteArray wire = inner_->readAll();
    if (wire.isEmpty()) return false;
    std::vector<std::uint8_t> bytes(Bytes(wire).begin(), Bytes(wire).end());
    if (mbap_) bytes = mbap_->Incoming(bytes);
    if (echo_) bytes = echo_->Incoming(bytes);
    taken_ += Array(bytes);
    return !bytes.empty();
}

void RtuViewPort::OnInnerReadyRead() {
    if (Take()) emit readyRead();
}

bool RtuViewPort::waitForReadyRead(int msecs) {
    // Bytes already taken have left the inner line; waiting there for them could last the whole
    // time limit.
    if (!taken_.isEmpty()) return true;
    if (!inner_->waitForReadyRead(msecs)) return false;
    return Take();
}

// With 8 bytes taken and maxSize 3, 3 are copied and 5 stay for the next read; with none taken it
// returns 0, not an error.
qint64 RtuViewPort::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, taken_.size());
    std::copy(taken_.constData(), taken_.constData() + n, data);
    taken_.remove(0, n);
    return n;
}

std::unique_ptr<LinePort> WindowView(std::unique_ptr<LinePort> port, const Endpoint& line, bool echoing, QObject* parent) {
    const bool modbusTcp = std::holds_alternative<ModbusTcpServer>(line);
    if (!modbusTcp && !echoing) return port;
    return std::make_unique<RtuViewPort>(std::move(port), RtuViewPort::Views{modbusTcp, echoing}, parent);
}

}  // namespace qh
