/*
 * Carries poll records to an MQTT broker and keeps them while it is away. Record() puts each
 * reading in queue_; Pump() moves readings from there to inFlight_ as the library accepts them,
 * and OnAcknowledged() removes them and pumps again. The connection's signals drive the rest:
 * OnConnected() leads to AnnounceOnline(), OnLost() to a retry timer. The flags starting_,
 * finishing_, handingOver_ and closing_ change how these slots react, so they are set before any
 * wait, because WaitUntil() runs an event loop in which the slots go on being called.
 */
#include "mqtt/mqtt_sink.h"

#include "engine/bus_tally.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <algorithm>

#include "mqtt/mqtt_backoff.h"
#include "mqtt/mqtt_device_changes.h"

namespace qh {

namespace {

// Readings handed to the library and not yet acknowledged. Enough to keep a
// 50 ms poll flowing through any ordinary round trip to the broker; the rest
// wait in our queue, where they can be counted and dropped.
constexpr std::size_t kInFlightWindow = 20;

// At the end, how long "offline" may take even when the readings used up
// the drain time: a dashboard should not keep showing the device online.
constexpr int kOfflineGraceMs = 1000;

// CONNACK codes of MQTT 3.1.1 that mean the credentials were refused.
bool IsCredentialRefusal(int connackCode) { return connackCode == 4 || connackCode == 5; }

// Takes the password out of `settings`, so the sink keeps no second copy beside the connection's.
// The will topic is worked out here, before the constructor fills in an empty device list.
MqttConnectionOptions ConnectionOptions(MqttSinkSettings& settings)
{
    MqttConnectionOptions options;
    options.url = settings.url;
    options.clientId = settings.clientId;
    options.password = std::move(settings.password);
    settings.password.reset();
    options.caFile = settings.caFile;
    options.willTopic = WillTopic(settings);
    options.willPayload = kOffline;
    return options;
}

}  // namespace

// An empty list or a single device uses the topic of `device`; only a real bus has a gateway
// topic.
QString WillTopic(const MqttSinkSettings& settings)
{
    return settings.devices.size() > 1 ? GatewayAvailabilityTopic(settings.url.prefix)
                                       : AvailabilityTopic(settings.url.prefix, settings.device);
}

// The connection and the queue are built from settings_, so settings_ has to be initialised before
// both.
MqttSink::MqttSink(MqttSinkSettings settings, Log log, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      log_(std::move(log)),
      connection_(ConnectionOptions(settings_)),
      queue_(settings_.queueCapacity)
{
    // From here on the list has at least one entry, and the loops over it cover a single device as
    // well as a bus.
    if (settings_.devices.empty())
        settings_.devices.push_back({settings_.device, {}});
    for (const MqttDevice& device : settings_.devices)
        availability_.push_back({device, Availability(settings_.offlineAfter)});
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MqttSink::Retry);
    connect(&connection_, &MqttConnection::connected, this, &MqttSink::OnConnected);
    connect(&connection_, &MqttConnection::connectionLost, this, &MqttSink::OnLost);
    connect(&connection_, &MqttConnection::published, this, &MqttSink::OnAcknowledged);
}

// Blocks until the broker has answered, the attempt has failed or the timeout has passed. While
// starting_ is set, OnConnected() and OnLost() only store what happened, and no retry is
// scheduled.
RunResult MqttSink::Start()
{
    const auto refused = [](FailureKind kind, const QString& text) -> RunResult {
        return Failed{Failure{kind, text.toStdString()}};
    };
    const QString broker = BrokerName(settings_.url);
    if (RunResult configured = connection_.Configure(); !configured) return configured;
    starting_ = true;
    connection_.Open();
    const bool answered = WaitUntil([this] { return connackCode_ || !lostReason_.isEmpty(); },
                                    settings_.connectTimeoutMs);
    starting_ = false;

    if (connackCode_ && *connackCode_ == 0)
        return {};
    // Codes 4 and 5 are reported as BrokerAuth; another refusal, such as 3, falls through to
    // Broker below.
    if (connackCode_ && IsCredentialRefusal(*connackCode_)) {
        return refused(FailureKind::BrokerAuth,
                       QStringLiteral("the MQTT broker at %1 refused the credentials%2: %3")
                           .arg(broker,
                                settings_.url.user.isEmpty() ? QString()
                                                             : QStringLiteral(" of user '%1'").arg(settings_.url.user),
                                connection_.ConnackText(*connackCode_)));
    }
    QString error;
    if (connackCode_) {
        error = QStringLiteral("the MQTT broker at %1 refused the connection: %2")
                    .arg(broker, connection_.ConnackText(*connackCode_));
    } else if (!answered) {
        error = QStringLiteral("no answer from the MQTT broker at %1 within %2 s")
                    .arg(broker)
                    .arg(settings_.connectTimeoutMs / 1000.0);
    } else {
        error = QStringLiteral("cannot reach the MQTT broker at %1: %2").arg(broker, lostReason_);
    }
    return refused(FailureKind::Broker, error);
}

// Reports success even when the broker is away: an outage costs readings, not the run.
RunResult MqttSink::Record(const PollRecord& record)
{
    // Comes first, since it can free places in inFlight_ or clear connected_, and the test below
    // depends on both.
    connection_.ReadPending();  // acknowledgements of earlier readings, a lost broker
    // False also while connected, when the window is full or older readings still wait, so the
    // counter takes those readings too.
    const bool sendsAtOnce = connected_ && queue_.Empty() && inFlight_.size() < kInFlightWindow;
    if (!sendsAtOnce)
        ++queuedWhileAway_;
    FollowAvailability(record);
    // Logged once; dropReported_ is cleared again when OnLost() notes a new outage.
    if (!queue_.Push(StatePayload(record), record.device) && !dropReported_) {
        dropReported_ = true;
        log_(QStringLiteral("MQTT: the queue is full (%1 readings); dropping the oldest")
                 .arg(queue_.Capacity()));
    }
    Pump();
    UpdateReading();
    return {};
}

// Drains the readings, marks the devices offline and closes, in that order. One deadline covers
// the drain and the wait for "offline", apart from the grace time in MarkOffline().
RunResult MqttSink::Finish()
{
    const QDeadlineTimer deadline(settings_.drainTimeoutMs);
    finishing_ = true;  // from here on every acknowledgement is read at once
    UpdateReading();
    // Readings still waiting get until the deadline; a broker that is away
    // gets its next attempt now rather than after the backoff.
    if (!connected_ && Unsent() > 0 && retryTimer_.isActive()) {
        // With failures_ back at 0, a failed attempt is followed by another after 400 to 600 ms
        // instead of a long backoff, which gives the drain time more than one chance.
        retryTimer_.stop();
        failures_ = 0;
        Retry();
    }
    WaitUntil([this] { return Unsent() == 0; },
              static_cast<int>(deadline.remainingTime()));

    // Set before MarkOffline() waits: a connection lost in that wait must not start a new retry.
    closing_ = true;
    retryTimer_.stop();
    MarkOffline(deadline);
    // Asked only now, because acknowledgements of readings can still arrive during the wait in
    // MarkOffline().
    if (Unsent() > 0) {
        log_(QStringLiteral("MQTT: %1 readings could not be sent to %2")
                 .arg(Unsent())
                 .arg(BrokerName(settings_.url)));
    }
    connected_ = false;
    log_(Summary());
    return {};
}

// A normal disconnect makes the broker drop the will, so "offline" has to be published explicitly
// before Close().
void MqttSink::MarkOffline(const QDeadlineTimer& deadline)
{
    if (!connected_)
        return;
    // offlineId_ ends up with the id of the last message, on a bus the gateway's, and only that
    // acknowledgement is awaited. If the library refused that message there is no id and no wait.
    for (const DeviceAvailability& each : availability_)
        offlineId_ = PublishAvailability(each.device.address, false);
    if (OnBus())
        offlineId_ = connection_.Publish(GatewayAvailabilityTopic(settings_.url.prefix), kOffline, true);
    if (offlineId_) {
        // With 300 ms left this waits up to 1000 ms, with 4000 ms left up to 4000 ms.
        WaitUntil([this] { return !connected_ || offlineAcknowledged_; },
                  static_cast<int>(std::max<qint64>(deadline.remainingTime(), kOfflineGraceMs)));
    }
    connection_.Close();
}

// Changes devices, discovery and the offline rule on the live connection. The URL and client id of
// `next` are not taken over, so they must match the present ones.
void MqttSink::Reconfigure(const MqttSinkSettings& next)
{
    // Must run while settings_ still holds the old devices. Notices not yet sent from an earlier
    // change stay in front.
    for (MqttMessage& message : DeviceChangeMessages(settings_, next))
        notices_.push_back(std::move(message));
    // Compared before offlineAfter is overwritten below; afterwards the two would always be equal.
    const bool sameRule = next.offlineAfter == settings_.offlineAfter;
    settings_.device = next.device;
    settings_.devices = next.devices;
    if (settings_.devices.empty())
        settings_.devices.push_back({settings_.device, {}});
    settings_.haDiscovery = next.haDiscovery;
    settings_.discoveryPrefix = next.discoveryPrefix;
    settings_.offlineAfter = next.offlineAfter;

    // A kept device keeps its misses; a new one, or a new rule, starts online.
    std::vector<DeviceAvailability> availability;
    std::vector<int> fresh;
    for (const MqttDevice& device : settings_.devices) {
        const auto old = std::find_if(availability_.begin(), availability_.end(), [&](const DeviceAvailability& each) {
            return each.device.address == device.address;
        });
        if (old != availability_.end() && sameRule) {
            availability.push_back({device, old->rule});
        } else {
            availability.push_back({device, Availability(settings_.offlineAfter)});
            fresh.push_back(device.address);
        }
    }
    availability_ = std::move(availability);
    if (!connected_)
        return;  // AnnounceOnline() tells it all
    // Only fresh devices need their state published: for the others the broker already holds it.
    PublishNotices();
    for (const int address : fresh)
        PublishAvailability(address, true);
    Pump();
    UpdateReading();
}

// Ends this connection and returns what it could not deliver, oldest first. handingOver_ stops
// Pump() from sending more, so the wait is only for readings already in flight.
std::deque<QueuedReading> MqttSink::Handover()
{
    const QDeadlineTimer deadline(settings_.drainTimeoutMs);
    finishing_ = true;
    handingOver_ = true;
    UpdateReading();
    retryTimer_.stop();
    if (connected_)
        WaitUntil([this] { return inFlight_.empty() || !connected_; }, static_cast<int>(deadline.remainingTime()));
    closing_ = true;
    MarkOffline(deadline);
    connected_ = false;

    std::deque<QueuedReading> kept;
    // In-flight readings are older than queued ones and go first. One whose acknowledgement did
    // not arrive may have reached the old broker already, so it can be delivered twice.
    for (InFlight& each : inFlight_)
        kept.push_back(std::move(each.reading));
    inFlight_.clear();
    for (QueuedReading& reading : queue_.TakeAll())
        kept.push_back(std::move(reading));
    if (!kept.empty())
        log_(QStringLiteral("MQTT: %1 readings not sent to %2 go to the new connection")
                 .arg(kept.size())
                 .arg(BrokerName(settings_.url)));
    log_(Summary());
    return kept;
}

// Appends to the queue, so it belongs before the first Record(), or older readings would follow
// newer ones. Nothing is sent until all are in: 130 readings adopted into an empty queue of 100
// lose the oldest 30, even when connected.
void MqttSink::Adopt(std::deque<QueuedReading> readings)
{
    for (QueuedReading& reading : readings) {
        if (!queue_.Push(std::move(reading.payload), reading.device) && !dropReported_) {
            dropReported_ = true;
            log_(QStringLiteral("MQTT: the queue is full (%1 readings); dropping the oldest")
                     .arg(queue_.Capacity()));
        }
    }
    Pump();
    UpdateReading();
}

QString MqttSink::Summary() const
{
    return QStringLiteral("MQTT: %1 published, %2 queued while the broker was away, %3 dropped, %4 unsent")
        .arg(published_)
        .arg(queuedWhileAway_)
        .arg(Dropped())
        .arg(Unsent());
}

void MqttSink::OnConnected(int connackCode)
{
    if (starting_)
        connackCode_ = connackCode;
    if (connackCode != 0) {
        if (!starting_) {
            log_(QStringLiteral("MQTT: the broker at %1 refused the connection: %2")
                     .arg(BrokerName(settings_.url), connection_.ConnackText(connackCode)));
        }
        return;  // the library drops the connection; OnLost() follows
    }
    connected_ = true;
    failures_ = 0;
    // Set only by a loss that was logged, so the first connection passes without this message.
    if (away_) {
        away_ = false;
        log_(QStringLiteral("MQTT: connected to %1 again; sending %2 kept readings")
                 .arg(BrokerName(settings_.url))
                 .arg(Unsent()));
    }
    // After the library has resent what was in flight when the connection
    // broke: readings go out in the order they were taken.
    QTimer::singleShot(0, this, &MqttSink::AnnounceOnline);
}

// Readings in flight stay in inFlight_, since the library sends them again after a reconnect.
void MqttSink::OnLost(const QString& reason)
{
    const bool wasConnected = connected_;
    connected_ = false;
    UpdateReading();
    if (starting_) {
        // Must not be empty: Start() recognises a lost connection by a non-empty reason and would
        // otherwise wait for its timeout.
        lostReason_ = reason.isEmpty() ? QStringLiteral("connection closed") : reason;
        return;
    }
    if (closing_)
        return;
    // True once per outage. Failed retries arrive here too, but only schedule the next attempt.
    if (wasConnected && !away_) {
        away_ = true;
        ++losses_;
        dropReported_ = false;
        log_(QStringLiteral("MQTT: lost the broker at %1 (%2); polling goes on, up to %3 readings are kept")
                 .arg(BrokerName(settings_.url), reason)
                 .arg(queue_.Capacity()));
    }
    ScheduleRetry();
}

// Ids of notices, discovery and ordinary availability messages match neither branch and are
// ignored. published_ thus counts only readings the broker has acknowledged.
void MqttSink::OnAcknowledged(int messageId)
{
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [messageId](const InFlight& each) { return each.messageId == messageId; });
    if (it != inFlight_.end()) {
        inFlight_.erase(it);
        ++published_;
    } else if (offlineId_ && *offlineId_ == messageId) {
        offlineAcknowledged_ = true;
    }
    Pump();
    UpdateReading();
}

// Returns at once; the outcome comes back through OnConnected() or OnLost().
void MqttSink::Retry()
{
    connection_.Open();
}

void MqttSink::ScheduleRetry()
{
    if (retryTimer_.isActive())
        return;
    // Without the spread, the delays run 500, 1000, 2000 ms and so on; the sixth would be 16000
    // and is capped at 15000, which the spread turns into 12000 to 18000.
    retryTimer_.start(ReconnectDelayMs(failures_++, QRandomGenerator::global()->generateDouble()));
}

// Runs after every accepted connection. After a broken one the broker may have published the will,
// so the retained states have to be written anew.
void MqttSink::AnnounceOnline()
{
    // The connection may have been lost again before the zero timer fired.
    if (!connected_)
        return;
    // Before the states below: a notice may mark offline a device that was removed and added back
    // during the outage, and its present state must be the last word.
    PublishNotices();
    if (OnBus())
        connection_.Publish(GatewayAvailabilityTopic(settings_.url.prefix), kOnline, true);
    for (const DeviceAvailability& each : availability_) {
        PublishAvailability(each.device.address, each.rule.Online());
        if (!settings_.haDiscovery)
            continue;
        for (const MqttMessage& message : DiscoveryMessages(settings_.discoveryPrefix, settings_.url.prefix,
                                                            each.device.address, each.device.name, OnBus()))
            connection_.Publish(message.topic, message.payload, message.retain);
    }
    Pump();
    UpdateReading();
}

// A device turns "offline" after offlineAfter misses in a row and "online"
// again at its next answer; while the broker is away only the state is kept,
// and AnnounceOnline() publishes it on the way back.
void MqttSink::FollowAvailability(const PollRecord& record)
{
    for (DeviceAvailability& each : availability_) {
        if (each.device.address != record.device)
            continue;
        // Read before Follow(), which updates the rule; only a change between the two is logged
        // and published.
        const bool was = each.rule.Online();
        const bool online = each.rule.Follow(record.outcome == ReplyOutcome::Answered);
        if (online == was)
            return;
        // Named as the run's summary names it: "chamber-1 (5)".
        const QString device = QString::fromStdString(DeviceLabel(record.device, each.device.name.toStdString()));
        if (online)
            log_(QStringLiteral("MQTT: device %1 answers again: online").arg(device));
        else
            log_(QStringLiteral("MQTT: device %1 missed %2 polls in a row: offline").arg(device).arg(each.rule.Misses()));
        if (connected_)
            PublishAvailability(record.device, online);
        return;
    }
}

// Retained, so that a subscriber who comes later learns the state at once.
std::optional<int> MqttSink::PublishAvailability(int device, bool online)
{
    return connection_.Publish(AvailabilityTopic(settings_.url.prefix, device), online ? kOnline : kOffline, true);
}

// Stops at the first message the library refuses and keeps it and those behind it in order. If the
// third of five is refused, two are erased and three wait for the next call.
void MqttSink::PublishNotices()
{
    std::size_t sent = 0;
    while (sent < notices_.size() && connection_.Publish(notices_[sent].topic, notices_[sent].payload, notices_[sent].retain))
        ++sent;
    notices_.erase(notices_.begin(), notices_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void MqttSink::Pump()
{
    while (connected_ && !handingOver_ && !queue_.Empty() && inFlight_.size() < kInFlightWindow) {
        // Device 0, the default of Push(), stands for the run's single device.
        const QString topic =
            StateTopic(settings_.url.prefix, queue_.FrontDevice() ? queue_.FrontDevice() : settings_.device);
        const std::optional<int> messageId = connection_.Publish(topic, queue_.Front(), false);
        if (!messageId)
            break;  // kept; the next ack or reconnect tries again
        // The payload is kept until its acknowledgement, as Handover() may have to pass it on. It
        // leaves the queue only after the library has accepted it.
        inFlight_.push_back({*messageId, {queue_.Front(), queue_.FrontDevice()}});
        queue_.PopFront();
    }
}

// To be called after each change to connected_, the queue or finishing_. Without a connection the
// socket stays watched, so the broker's answer to an attempt is heard at once.
void MqttSink::UpdateReading()
{
    // Readings that wait for acknowledgements to make room must hear them at once.
    connection_.SetDeferredReading(connected_ && queue_.Empty() && !finishing_);
}

// Runs a nested event loop until `done` holds or the time is up. Timers and slots go on running
// meanwhile, so callers must expect members to have changed.
bool MqttSink::WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Every event that can change the answer comes through the connection.
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    // Queued, so `check` runs after the sink's own slots, which are called directly, have updated
    // the members that `done` reads.
    const auto connections = {
        connect(&connection_, &MqttConnection::connected, &loop, check, Qt::QueuedConnection),
        connect(&connection_, &MqttConnection::connectionLost, &loop, check, Qt::QueuedConnection),
        connect(&connection_, &MqttConnection::published, &loop, check, Qt::QueuedConnection),
    };
    // A remaining time of 0 still lets the loop run briefly before the timer ends it.
    deadline.start(std::max(timeoutMs, 0));
    loop.exec();
    for (const auto& c : connections)
        disconnect(c);
    // Asked again, since the condition may have come true just as the timer fired.
    return done();
}

}  // namespace qh
