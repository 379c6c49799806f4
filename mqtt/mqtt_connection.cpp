#include "mqtt/mqtt_connection.h"

#include <QSocketNotifier>
#include <QThread>

#include "mqtt/mosquitto_library.h"

#include <cerrno>
#include <cstring>

namespace qh {

namespace {

constexpr int kKeepAliveTickMs = 1000;

// The library calls back on the thread that drives it; an attempt's first
// steps run on the opener thread, so anything from there is passed over.
template <typename Step>
void OnOwnThread(QObject* object, Step step)
{
    // A queued step runs after the callback has returned, so steps capture values by copy and keep
    // no pointer into the library's data. Qt drops the queued call if the object is destroyed
    // first.
    if (QThread::currentThread() == object->thread())
        step();
    else
        QMetaObject::invokeMethod(object, step, Qt::QueuedConnection);
}

Failed<Failure> Refused(const QString& why) { return Failed{Failure{FailureKind::Broker, why.toStdString()}}; }

}  // namespace

MqttConnection::MqttConnection(MqttConnectionOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), mosq_(std::make_unique<MosquittoLibrary>())
{
    keepAlive_.setInterval(kKeepAliveTickMs);
    connect(&keepAlive_, &QTimer::timeout, this, &MqttConnection::KeepAlive);
}

MqttConnection::~MqttConnection()
{
    // The thread uses client_ and the library, so it must end before either goes; destroying a
    // joinable std::thread would also terminate the process.
    if (opener_.joinable())
        opener_.join();
    DropNotifiers();
    // Without the library the function pointers are null, and there is neither a client nor a
    // set-up to undo.
    if (!mosq_->Loaded())
        return;
    if (client_)
        mosq_->destroy(client_);
    mosq_->lib_cleanup();
}

QString MqttConnection::ErrorText(int code) const
{
    // errno belongs to the calling thread and the next system call may change it, so ask for this
    // text on the thread that got the code, right after the failure.
    if (code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (code == MOSQ_ERR_TLS)  // the library says only "A TLS error occurred."
        return QStringLiteral("the TLS handshake failed: the broker's certificate is not signed by a CA this run trusts "
                              "(--mqtt-ca, ca_file in [mqtt]), has expired, or names another host than %1")
            .arg(options_.url.host);
    if (!mosq_->Loaded())
        return QString::number(code);
    return QString::fromUtf8(mosq_->strerror(code));
}

QString MqttConnection::ConnackText(int code) const
{
    if (!mosq_->Loaded())
        return QString::number(code);
    return QString::fromUtf8(mosq_->connack_string(code));
}

Result<void, Failure> MqttConnection::Configure()
{
    if (!mosq_->Loaded()) {
        if (Result<void, Failure> loaded = mosq_->Load(); !loaded)
            return loaded;
        // Must come before any other library call; the destructor's lib_cleanup is its
        // counterpart.
        mosq_->lib_init();
    }
    const QByteArray clientId = options_.clientId.toUtf8();
    // The last argument comes back as `self` in the static callbacks, which is how they find this
    // object.
    client_ = mosq_->create(clientId.constData(), /*clean_session=*/false, this);
    if (!client_) {
        // mosquitto_new returns no code but leaves its reason in errno, hence the fixed
        // MOSQ_ERR_ERRNO.
        return Refused(QStringLiteral("MQTT client could not be created: %1").arg(ErrorText(MOSQ_ERR_ERRNO)));
    }
    mosq_->connect_callback_set(client_, &MqttConnection::OnConnect);
    mosq_->disconnect_callback_set(client_, &MqttConnection::OnDisconnect);
    mosq_->publish_callback_set(client_, &MqttConnection::OnPublish);
    // Each reading is one small packet: send it now, not after the last ack.
    mosq_->int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);

    int rc = MOSQ_ERR_SUCCESS;
    if (!options_.url.user.isEmpty()) {
        const QByteArray user = options_.url.user.toUtf8();
        rc = mosq_->username_pw_set(client_, user.constData(),
                                       options_.password ? options_.password->constData() : nullptr);
        // The library keeps its own copy for reconnects; ours goes now.
        if (options_.password) {
            options_.password->fill('\0');
            options_.password.reset();
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            return Refused(QStringLiteral("MQTT user name refused: %1").arg(ErrorText(rc)));
        }
    }
    // The will travels in the connect packet, so it has to be set before Open. It is sent with QoS
    // 1.
    if (!options_.willTopic.isEmpty()) {
        const QByteArray topic = options_.willTopic.toUtf8();
        rc = mosq_->will_set(client_, topic.constData(), static_cast<int>(options_.willPayload.size()),
                                options_.willPayload.constData(), 1, /*retain=*/true);
        if (rc != MOSQ_ERR_SUCCESS) {
            return Refused(QStringLiteral("MQTT last will refused: %1").arg(ErrorText(rc)));
        }
    }
    // Either the system's certificates or the given CA file is used, not both. The null arguments
    // mean no CA directory and no client certificate.
    if (options_.url.tls) {
        if (options_.caFile.isEmpty()) {
            rc = mosq_->int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray caFile = options_.caFile.toLocal8Bit();
            rc = mosq_->tls_set(client_, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            return Refused(QStringLiteral("MQTT TLS set-up failed: %1").arg(ErrorText(rc)));
        }
    }
    return {};
}

void MqttConnection::Open()
{
    if (opener_.joinable())
        return;  // an attempt is under way
    const bool first = !opened_;
    opened_ = true;
    // Host and port are copied into the lambda, so the thread does not read options_ for them and
    // the host's bytes outlive the call.
    opener_ = std::thread([this, first, host = options_.url.host.toUtf8(), port = options_.url.port,
                           keepAlive = options_.keepAliveS] {
        // The library remembers host, port and keep-alive from the first call, so later attempts
        // need only the client.
        const int code = first ? mosq_->connect_async(client_, host.constData(), port, keepAlive)
                               : mosq_->reconnect_async(client_);
        const QString reason = code == MOSQ_ERR_SUCCESS ? QString() : ErrorText(code);  // errno is ours here
        QMetaObject::invokeMethod(this, [this, code, reason] { Opened(code, reason); }, Qt::QueuedConnection);
    });
}

// Runs on the object's own thread. The join is short, as posting this call was the thread's last
// act; only after it is client_ free for SyncSocket.
void MqttConnection::Opened(int code, const QString& reason)
{
    if (!opener_.joinable())
        return;  // Close() already waited for it
    opener_.join();
    SyncSocket();
    if (code != MOSQ_ERR_SUCCESS) {
        emit connectionLost(reason);
        return;
    }
    // Success means only that the TCP connect has begun. The broker's answer arrives later through
    // OnConnect.
    keepAlive_.start();
}

std::optional<int> MqttConnection::Publish(const QString& topic, const QByteArray& payload, bool retain)
{
    if (opener_.joinable())
        return std::nullopt;
    const QByteArray topicBytes = topic.toUtf8();
    int messageId = 0;
    const int rc = mosq_->publish(client_, &messageId, topicBytes.constData(),
                                     static_cast<int>(payload.size()), payload.constData(), 1, retain);
    // The library may not have written the whole packet; this turns the write notifier on for the
    // rest.
    SyncSocket();
    if (rc != MOSQ_ERR_SUCCESS)
        return std::nullopt;
    return messageId;
}

// Waits for a running attempt, whose queued Opened call then finds no joinable thread and does
// nothing. The disconnect callback reports success for this end, so no connectionLost follows.
void MqttConnection::Close()
{
    if (opener_.joinable())
        opener_.join();
    keepAlive_.stop();
    if (client_)
        mosq_->disconnect(client_);
    SyncSocket();
}

void MqttConnection::SetDeferredReading(bool deferred)
{
    deferredReading_ = deferred;
    SyncSocket();
}

void MqttConnection::ReadPending()
{
    if (opener_.joinable() || socket_ < 0)
        return;
    Step();
}

void MqttConnection::OnConnect(mosquitto*, void* self, int code)
{
    auto* connection = static_cast<MqttConnection*>(self);
    OnOwnThread(connection, [connection, code] { emit connection->connected(code); });
}

void MqttConnection::OnDisconnect(mosquitto*, void* self, int code)
{
    auto* connection = static_cast<MqttConnection*>(self);
    // Made before any posting, while errno still belongs to this failure.
    const QString reason = connection->ErrorText(code);
    OnOwnThread(connection, [connection, code, reason] {
        // The library closes the socket right after this returns.
        connection->DropNotifiers();
        // By now socket_ is -1, so the EndedSilently that follows the same loop call does not
        // report the loss a second time.
        if (code != MOSQ_ERR_SUCCESS)  // success: our own Close()
            emit connection->connectionLost(reason);
    });
}

void MqttConnection::OnPublish(mosquitto*, void* self, int messageId)
{
    auto* connection = static_cast<MqttConnection*>(self);
    OnOwnThread(connection, [connection, messageId] { emit connection->published(messageId); });
}

void MqttConnection::Readable()
{
    Step();
}

// mosquitto_loop rather than mosquitto_loop_read: every packet the library
// queues (each publish) writes a byte to its wake-up socket, which only
// mosquitto_loop reads, one byte a call. Left unread it is full after a few
// hundred publishes, and from then on every publish makes a failing write.
// With a zero timeout it never waits: it reads what the socket holds, the
// wake-up byte, writes what is pending and keeps the connection alive.
void MqttConnection::Step()
{
    EndedSilently(mosq_->loop(client_, /*timeout=*/0, /*max_packets=*/1));
    SyncSocket();
}

void MqttConnection::Writable()
{
    EndedSilently(mosq_->loop_write(client_, 1));
    SyncSocket();
}

// A connection that fails before the broker answered (a TLS handshake
// refused) is closed by the library without its disconnect callback, which
// would have dropped our notifiers: it is lost all the same.
void MqttConnection::EndedSilently(int code)
{
    // Reports only a socket we still watch and the library has closed: with socket_ at 12 and the
    // library's at -1, the loss was not told yet.
    if (code == MOSQ_ERR_SUCCESS || socket_ < 0 || mosq_->socket(client_) >= 0)
        return;
    DropNotifiers();
    emit connectionLost(ErrorText(code));
}

void MqttConnection::KeepAlive()
{
    if (opener_.joinable())
        return;
    Step();  // also drains a wake-up byte left by a burst of publishes
}

void MqttConnection::SyncSocket()
{
    const int socket = client_ ? mosq_->socket(client_) : -1;
    // A new connection can get the descriptor number of the old one. DropNotifiers has then left
    // reader_ null and socket_ at -1, so fresh notifiers are still made.
    if (socket != socket_ || !reader_) {
        DropNotifiers();
        socket_ = socket;
        if (socket_ >= 0) {
            reader_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
            connect(reader_, &QSocketNotifier::activated, this, &MqttConnection::Readable);
            writer_ = new QSocketNotifier(socket_, QSocketNotifier::Write, this);
            connect(writer_, &QSocketNotifier::activated, this, &MqttConnection::Writable);
        }
    }
    if (reader_)
        reader_->setEnabled(!deferredReading_);
    // A socket is writable nearly all the time; left on with nothing to send, this notifier would
    // wake the loop without end.
    if (writer_)
        writer_->setEnabled(mosq_->want_write(client_));
}

void MqttConnection::DropNotifiers()
{
    // Called from inside the notifiers' own signals: disable now, delete later.
    for (QSocketNotifier** notifier : {&reader_, &writer_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    // Tells ReadPending and EndedSilently that no connection is being watched.
    socket_ = -1;
}

}  // namespace qh
