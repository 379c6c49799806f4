#pragma once
// One poll of a `poll` run as every output sees it (status line, CSV log,
// chart, MQTT), and the interface those outputs share.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace qh {

struct PollRecord {
    QDateTime time;                            // UTC, when the request was sent
    int device = 1;                            // bus address polled
    std::optional<std::uint16_t> register0;    // raw register values, when answered
    std::optional<std::uint16_t> register1;
    QString temperature;                       // as the read-out would show it; empty: none
    QString humidity;
    QString outcome;                           // "answered", "timeout", "bad_crc", ...
    std::optional<double> roundTripMs;         // when a reply came
    // The register held 65535: the read-out shows "0", but there is no reading.
    bool temperatureInvalid = false;
    bool humidityInvalid = false;
    QString name;                              // the device's name on a bus, when it has one
};

// An output of a poll run. Record() is called once per poll, in order, as
// soon as the poll ends; Finish() once at the end of the run (normal end,
// Ctrl-C, SIGTERM or a fatal error of another sink).
class PollSink {
public:
    virtual ~PollSink() = default;
    // false: the run must stop; error() says why and exitCode() with what.
    virtual bool Record(const PollRecord& record) = 0;
    virtual bool Finish() { return true; }
    virtual QString error() const { return {}; }
    virtual int exitCode() const { return 0; }
};

}  // namespace qh
