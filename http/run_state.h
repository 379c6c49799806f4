#pragma once
// What the HTTP listener shows of a run, kept in one place: per device the
// last poll, the last readings, counts by outcome, availability, the round
// trip's histogram and the last hour's trend; the line's rounds, late rounds,
// reconnects and whether it is up; the other outputs' figures; the last
// reload of the configuration; whether the run is ready; and the events a
// stream sends.
// The poll thread writes (a short lock, no I/O); the listener's threads take
// copies. Plain C++, so that it is tested and fuzzed alone.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/availability.h"
#include "protocol/reply_validation.h"

namespace qh {

inline constexpr std::size_t kOutcomeCount = 8;  // every ReplyOutcome
inline constexpr std::int64_t kTrendSpanMs = 3600 * 1000;
inline constexpr std::size_t kTrendPoints = 360;
inline constexpr std::int64_t kTrendStepMs = kTrendSpanMs / kTrendPoints;

// Upper bounds of the round trip's histogram, in seconds: a reply at 9600
// baud takes about 20 ms, over a network line more, a timeout has none.
inline constexpr std::array<double, 10> kRoundTripBounds = {0.005, 0.01, 0.02, 0.03, 0.05, 0.1, 0.2, 0.5, 1, 2};

// One poll as the store takes it.
struct PolledReading {
    std::int64_t timeMs = 0;  // UTC ms since the epoch
    int device = 1;
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    std::optional<double> temperature;  // °C
    std::optional<double> humidity;     // % relative humidity
    std::optional<double> roundTripMs;
    bool roundLate = false;             // the first poll of a round that started late
};

struct TrendPoint {
    std::int64_t timeMs = 0;
    std::optional<double> temperature;
    std::optional<double> humidity;
};

struct RoundTripHistogram {
    std::array<std::int64_t, kRoundTripBounds.size()> buckets{};  // each bound's own count, not cumulative
    std::int64_t count = 0;                                          // with those above the last bound
    double sumSeconds = 0;
};

struct DeviceView {
    int address = 1;
    std::string name;                          // empty: none
    std::optional<std::int64_t> lastPollMs;    // the last poll, and how it ended
    ReplyOutcome lastOutcome = ReplyOutcome::Timeout;
    std::optional<double> lastRoundTripMs;
    std::optional<std::int64_t> readingMs;     // the last poll that gave a reading
    std::optional<double> temperature;         // of that poll
    std::optional<double> humidity;
    bool available = true;
    std::array<std::int64_t, kOutcomeCount> polls{};  // by ReplyOutcome
    RoundTripHistogram roundTrip;
};

// What the run's other outputs say of themselves; nothing where there is no such output.
struct OutputFigures {
    std::optional<std::int64_t> mqttQueue;    // readings not yet acknowledged by the broker
    std::optional<std::int64_t> mqttLost;     // times the broker was lost
    std::optional<std::int64_t> mqttDropped;  // readings dropped from a full queue
    std::optional<std::int64_t> csvWriteFailures;
};

struct LineView {
    std::string port;
    std::int64_t rounds = 0;
    std::int64_t lateRounds = 0;
    std::int64_t reconnects = 0;
    // Of the latest round (both false before the first): `open` when some
    // poll reached the line (did not end in PortError), `up` when some
    // device replied too. A line up with one device's `available` false is
    // that device's fault; a line down is the line's.
    bool open = false;
    bool up = false;
    OutputFigures outputs;
};

// The last reload of the configuration.
struct ReloadView {
    bool lastSuccessful = true;                   // true before any reload
    std::optional<std::int64_t> lastSuccessMs;    // UTC ms; nothing: none since the start
};

struct RunView {
    LineView line;
    std::vector<DeviceView> devices;  // in the order of the run's devices
    ReloadView reload;
};

// The set of devices changed (a reload): a stream starts again from View().
struct DevicesChanged {};

// A stream's news: one device's poll, the line after a round, or a new device set.
using RunEvent = std::variant<DeviceView, LineView, DevicesChanged>;

// Whether the run serves what it should: the line open and its first round done.
struct Readiness {
    bool ready = false;
    std::string reason;  // when not ready: why, in one line
};

struct RunDevice {
    int address = 1;
    std::string name;
};

class RunState {
public:
    // `offlineAfter`: misses in a row that make a device unavailable.
    RunState(std::string port, const std::vector<RunDevice>& devices, int offlineAfter = kDefaultOfflineAfter,
             std::size_t eventCapacity = 256);

    // The poll thread's side. A device not given at the start is added.
    void Record(const PolledReading& reading);
    void RoundEnded(const OutputFigures& outputs);
    void CountReconnect();

    // The reload's side. The devices after a reload, in their order: a kept
    // address keeps its figures and trend and takes the new name, the others
    // go or come; every stream is told at once.
    void Reconfigure(const std::vector<RunDevice>& devices, int offlineAfter);
    // A reload was tried at `atMs` (UTC ms since the epoch).
    void ConfigReloaded(bool successful, std::int64_t atMs);

    // The readers' side: copies.
    RunView View() const;
    // Cheap: a short lock, no text but the reason.
    Readiness Ready() const;
    std::optional<DeviceView> Device(int address) const;
    std::optional<std::vector<TrendPoint>> Trend(int address) const;

    // Events after `after` (0: none seen yet). Waits until there is one, the
    // deadline passes or Close(). `resync`: the reader fell behind the kept
    // events and should start again from View().
    struct Events {
        std::vector<RunEvent> events;
        std::uint64_t last = 0;
        bool resync = false;
        bool closed = false;
    };
    // `ended`: the reader's own end (its listener stopping), which
    // WakeReaders() makes it see at once.
    Events WaitForEvents(std::uint64_t after, std::chrono::steady_clock::time_point deadline,
                         const std::atomic<bool>* ended = nullptr) const;
    // Every wait looks at its own end again: one listener stops while the
    // run, and a listener bound in its place by a reload, go on.
    void WakeReaders() const;
    // The number of the latest event (a new reader starts after it).
    std::uint64_t LastEvent() const;
    // Ends every wait at once, for good.
    void Close();

private:
    struct Entry {
        DeviceView view;
        Availability availability;
        std::deque<TrendPoint> trend;
    };
    Entry& EntryFor(int address);
    void Push(RunEvent event);

    // What the round in progress has seen of the line so far.
    struct RoundSoFar {
        bool open = false;
        bool up = false;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LineView line_;
    RoundSoFar round_;
    ReloadView reload_;
    std::vector<Entry> devices_;
    int offlineAfter_;
    std::deque<RunEvent> events_;
    std::size_t eventCapacity_;
    std::uint64_t lastEvent_ = 0;
    bool closed_ = false;
};

// The trend after `reading`: one point per 10 s step (the latest reading of
// the step, unless it gave no values and an earlier one did), none older
// than an hour before it, at most kTrendPoints.
void AddToTrend(std::deque<TrendPoint>& trend, const PolledReading& reading);

}  // namespace qh
