#pragma once
// One libmosquitto client driven by the Qt event loop: socket notifiers wake
// it for reading and writing, a timer keeps the connection alive. Nothing
// here blocks on the network, so the poll schedule never waits for it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <thread>

#include "engine/result.h"
#include "mqtt/mqtt_url.h"

struct mosquitto;
class QSocketNotifier;

namespace qh {

class MosquittoLibrary;

struct MqttConnectionOptions {
    MqttUrl url;
    QString clientId;                    // fixed, so the broker keeps the session
    std::optional<QByteArray> password;  // with url.user
    QString caFile;                      // mqtts: trusted CAs; empty: the system's
    QString willTopic;                   // retained last will, published by the broker
    QByteArray willPayload;
    int keepAliveS = 30;
};

class MqttConnection : public QObject {
    Q_OBJECT
public:
    explicit MqttConnection(MqttConnectionOptions options, QObject* parent = nullptr);
    ~MqttConnection() override;

    // Loads the library, then sets client id, clean session off,
    // credentials, will, TLS; a failure (Broker) says which of them the
    // library refused, or that it is missing.
    [[nodiscard]] Result<void, Failure> Configure();
    // Starts a connection attempt and returns at once; connected() or
    // connectionLost() tells how it ended. The library looks the host name up
    // with a blocking call, so that and the start of the TCP connect run on a
    // short-lived thread while this one goes on polling.
    void Open();
    // QoS 1. Returns the message id, or nothing when the library refused.
    std::optional<int> Publish(const QString& topic, const QByteArray& payload, bool retain);
    // A normal end: the broker drops the session's will.
    void Close();

    // Deferred: the socket is not watched for reading; what the broker sent
    // (acknowledgements, a closed connection) is read by ReadPending() and
    // by the keep-alive tick at least once a second. While readings flow
    // this saves the process one wake-up per reading.
    void SetDeferredReading(bool deferred);
    void ReadPending();

    // The library's name for a result code, and for a broker's refusal.
    QString ErrorText(int code) const;
    QString ConnackText(int code) const;

signals:
    void connected(int connackCode);    // 0: accepted; otherwise the broker's refusal
    void connectionLost(QString reason);
    void published(int messageId);      // the broker acknowledged it

private:
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int messageId);

    void Opened(int code, const QString& reason);
    void Readable();
    void Writable();
    void Step();  // one pass of the library's loop, without waiting
    void EndedSilently(int code);  // a failed step that closed the socket untold
    void KeepAlive();
    // Follows the library's socket: notifiers on a new one, none on a closed one,
    // and the write notifier on only while the library has bytes to send.
    void SyncSocket();
    void DropNotifiers();

    MqttConnectionOptions options_;
    std::unique_ptr<MosquittoLibrary> mosq_;
    mosquitto* client_ = nullptr;
    bool opened_ = false;  // connect once, reconnect after
    bool deferredReading_ = false;
    std::thread opener_;   // while it runs, only it touches client_
    int socket_ = -1;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QTimer keepAlive_;
};

}  // namespace qh
