/*
 * Turns what an examination found into words, advice and settings to copy, as text or as one JSON
 * object. Diagnose comes first: it goes from the opening through sensors, noise and timing to
 * RS-485, and stops early when the line did not open or failed. Its helpers share no state and
 * append to one vector, so the order of the calls is the order in the report. DiagnosisText and
 * DiagnosisJson then render the same LineFindings together with that Diagnosis.
 */
#include "doctor/doctor_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/exchange_rules.h"
#include "engine/json_text.h"
#include "engine/limits.h"

namespace qh {

namespace {

using Mark = Finding::Mark;

// A Modbus RTU read request: address, function, two bytes each for start and count, and a two-byte
// CRC.
constexpr std::size_t kQueryBytes = 8;
// Address, function, byte count, four data bytes and the CRC. With the query's length it gives the
// echo's share of the wire time and the default timeout.
constexpr std::size_t kReplyBytes = 9;  // two registers
// More than a sensor's turnaround and the system's scheduling take.
constexpr double kHeldBackMs = 5;

// One decimal is kept, so 12.34 becomes "12.3 ms"; snprintf cuts off what would not fit in the
// buffer.
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

std::string List(const std::vector<std::int32_t>& values) {
    std::string text;
    // The comma goes before a value once the text holds something: 9600 and 19200 give "9600,
    // 19200", and an empty vector gives an empty string.
    for (const std::int32_t value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
}

std::string Addresses(const std::vector<std::uint8_t>& addresses) {
    std::string text;
    // to_string promotes the byte to int, so address 17 reads "17"; appending the byte itself
    // would add a character of that code.
    for (const std::uint8_t address : addresses) text += (text.empty() ? "" : ", ") + std::to_string(address);
    return text;
}

// A Modbus TCP gateway counts as remote too; code that means only a serial line carried over the
// network has to test the kind as well.
bool Remote(const LineFindings& found) { return found.kind != LineKind::Serial; }

// Gives exactly one finding whatever the opening was; Opening::Other leaves the switch and ends in
// the general message with the port's own error text.
Finding OpeningFinding(const LineFindings& found) {
    switch (found.opening) {
    case Opening::Opened: {
        std::string what = Remote(found) ? found.line + " connects" : "the port opens";
        // The examination times the connect of network lines only, so a local port shows no time
        // here.
        if (found.connectMs) what += " (in " + Ms(*found.connectMs) + ")";
        return {Mark::Ok, what, {}};
    }
    case Opening::Missing:
        return {Mark::Problem, "no such device: " + found.line,
                "plug the adapter in; \"qh7421d-cli ports\" lists the adapters plugged in and the device each one is"};
    case Opening::Busy:
        // The holder is known only where the system could tell it; without one the sentence stands
        // without the brackets.
        return {Mark::Problem,
                "another program holds the port" + (found.holder ? " (" + *found.holder + ")" : std::string()),
                "close it, or stop the gateway on this line (systemctl stop qh7421d-gateway@NAME), then run this again"};
    case Opening::Permission:
        return {Mark::Problem, "you may not open " + found.line,
                "join the group that owns it, usually: sudo usermod -aG dialout $USER, then log in again"};
    case Opening::Unreachable:
        return {Mark::Problem, found.line + " does not connect: " + found.openError,
                "check the device server's address and port, that it is on, and that no firewall is between"};
    case Opening::Other: break;
    }
    return {Mark::Problem, "the port does not open: " + found.openError, {}};
}

// Tells who answered, or that nobody did. A garbled line may give both the first finding and the
// note, when one address was asked by itself and answered.
void SensorFindings(const LineFindings& found, std::vector<Finding>& out) {
    const bool gateway = found.kind == LineKind::ModbusTcp;
    // A gateway needs no rate, as its serial side is its own affair; any other line must have one,
    // since the text below dereferences found.baud.
    if (!found.addresses.empty() && (found.baud || gateway)) {
        const std::string where = gateway ? " behind the gateway" : " at " + std::to_string(*found.baud) + " baud";
        const std::string who = found.addresses.size() == 1 ? "a sensor answers" + where + (gateway ? ", unit id " : ", address ")
                                                            : "sensors answer" + where + ": addresses ";
        out.push_back({Mark::Ok, who + Addresses(found.addresses), {}});
    }
    if (found.garbled && found.baud) {
        out.push_back({Mark::Note, "several sensors answer at " + std::to_string(*found.baud) + " baud at once",
                       "ask each address: qh7421d-cli scan --port " + found.port + " --bauds " +
                           std::to_string(*found.baud)});
    }
    // Garbled bytes show that something is talking at this rate, so they keep the "no sensor"
    // problem out of the report.
    if (found.addresses.empty() && !found.garbled) {
        if (gateway) {
            out.push_back({Mark::Problem, "no unit answered behind the gateway",
                           "check the unit id (--address), and the gateway's serial side: its rate, and the wiring "
                           "from it to the sensor"});
        } else {
            out.push_back({Mark::Problem, "no sensor answered at any rate tried (" + List(found.ratesTried) + ")",
                           "check the sensor's power and the wiring: A and B swapped is the most common fault; "
                           "a sensor at a rate not tried here is found by qh7421d-cli scan --bauds RATE"});
        }
    }
}

// Echo is reported for local ports and for serial lines carried over the network, but not for
// Modbus TCP, which has no adapter on this side; stray bytes are reported for any kind.
void LineNoiseFindings(const LineFindings& found, std::vector<Finding>& out) {
    if (found.kind != LineKind::ModbusTcp) {
        if (found.echo)
            out.push_back({Mark::Note, "the adapter echoes what it sends (a 2-wire RS-485 adapter without echo "
                                       "suppression)",
                           "the commands pass over it by themselves; for the window, map the port with "
                           "\"qh7421d-cli ports map COMn " + found.line + " --echo\""});
        else if (found.opening == Opening::Opened)
            out.push_back({Mark::Ok, "no echo of the request", {}});
    }
    // Counted against the answered reads, not those asked: with 5 asked, 4 answered and 3 of them
    // after stray bytes it says "3 of 4 replies".
    if (found.repliesWithStrayBytes > 0) {
        out.push_back({Mark::Note,
                       std::to_string(found.repliesWithStrayBytes) + " of " + std::to_string(found.readsAnswered) +
                           " replies came after stray bytes (up to " + std::to_string(found.mostStrayBytes) +
                           "): a transceiver turning round, or a line without bias",
                       "the tool passes over them; should replies get lost, fit the line's bias resistors and "
                       "terminate both ends with 120 ohms"});
    }
}

// Judges the measured reads in three steps: how many were answered, where the time beyond the wire
// went, and what a USB latency timer adds.
void TimingFindings(const LineFindings& found, std::vector<Finding>& out) {
    // Without a sensor to read nothing was measured, and "0 of 0 reads answered" would pass as Ok
    // below.
    if (found.readsAsked == 0) return;
    const std::optional<double> median = MedianMs(found.roundTripsMs);
    std::string what = std::to_string(found.readsAnswered) + " of " + std::to_string(found.readsAsked) + " reads answered";
    // The median is missing when no answered read was timed; then the sentence ends after the
    // count.
    if (median) {
        what += ", round trip " + Ms(*median);
        if (found.kind != LineKind::ModbusTcp) what += " (the wire's own time " + Ms(found.wireMs) + ")";
    }
    // A single lost reply makes this a problem, because a line with one sensor asked in turn
    // should not lose any.
    if (found.readsAnswered == found.readsAsked) {
        out.push_back({Mark::Ok, what, {}});
    } else {
        out.push_back({Mark::Problem, what,
                       "replies get lost: check the wiring and its termination; a longer --timeout helps where "
                       "replies come late"});
    }
    if (median && Remote(found)) {
        // With a median of 40 ms and 18 ms on the wire, 22 ms are left for the network. Clamped at
        // zero so that a round trip timed shorter than the computed wire time does not show as
        // negative. On Modbus TCP wireMs stays 0, so the share is the whole median.
        const double share = std::max(0.0, *median - found.wireMs);
        const char* server = found.kind == LineKind::ModbusTcp ? "the gateway" : "the device server";
        out.push_back({Mark::Ok, std::string("the network and ") + server + " take " + Ms(share) + " of the round trip", {}});
    }
    // Beyond the wire, its echo and a device's turnaround: something holds the bytes back.
    const double echoMs = found.echo ? found.wireMs * kQueryBytes / (kQueryBytes + kReplyBytes) : 0;
    // The echo is the query's part of the wire time, 8 of 17 bytes. With wireMs 17 and an echo
    // that is 8 ms; a median of 42 ms then leaves 42 - 17 - 8 = 17 ms, above the 5 ms limit.
    // Without a median the slack is 0 and no note follows.
    const double slack = median ? *median - found.wireMs - echoMs : 0;
    // A latency timer known to be above 1 ms gets its own finding below, so this note is left out
    // rather than tell the same delay twice. With the timer unknown or already at 1 ms the note
    // still comes.
    if (median && found.kind == LineKind::Serial && slack > kHeldBackMs && !(found.latencyTimerMs && *found.latencyTimerMs > 1)) {
        out.push_back({Mark::Note, "each round trip takes " + Ms(slack) + " more than the wire (and the echo) need",
                       "a USB adapter's latency timer is the usual cause (16 ms on FTDI's): "
                       "/usr/share/doc/qh7421d/examples/99-qh7421d-ftdi-latency.rules lowers it; else the sensor "
                       "is slow to answer, which only costs time"});
    }
    // Independent of the reads' speed: the setting is reported wherever the system gave a value,
    // even if the round trips look fast.
    if (found.latencyTimerMs) {
        if (*found.latencyTimerMs > 1) {
            out.push_back({Mark::Note,
                           "the USB adapter's latency timer is " + std::to_string(*found.latencyTimerMs) +
                               " ms: it holds each reply up to that long",
                           "lower it to 1 ms: copy /usr/share/doc/qh7421d/examples/99-qh7421d-ftdi-latency.rules "
                           "to /etc/udev/rules.d/ and plug the adapter in again"});
        } else {
            out.push_back({Mark::Ok, "the USB adapter's latency timer is " + std::to_string(*found.latencyTimerMs) + " ms", {}});
        }
    }
}

// Either answer is Ok, as both kinds of adapter can work; NotAsked adds nothing to the report.
void Rs485Finding(const LineFindings& found, std::vector<Finding>& out) {
    if (found.rs485 == Rs485Offer::Offered)
        out.push_back({Mark::Ok, "the driver offers the kernel's RS-485 mode",
                       "where the transceiver's direction hangs on RTS, --rs485 (ports map, rs485 = true) uses it"});
    if (found.rs485 == Rs485Offer::NotOffered)
        out.push_back({Mark::Ok, "the driver offers no RS-485 mode: the adapter switches direction by itself", {}});
}

}  // namespace

// Takes its own copy because sorting would otherwise disturb the order in which the caller's round
// trips were measured.
std::optional<double> MedianMs(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    // For an odd count this is the middle value: 10, 20, 30 gives index 1 and 20. For an even
    // count it is the upper of the two middle ones: 10, 20, 30, 40 gives index 2 and (20 + 30) / 2
    // = 25. The check for empty above keeps mid - 1 from running below zero.
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Works from the slowest reply, not the median, since a timeout must cover the late ones too.
// Nothing means the default will do, and then no timeout appears in the settings.
std::optional<int> SuggestedTimeoutMs(const LineFindings& found) {
    if (found.roundTripsMs.empty()) return std::nullopt;
    const double slowest = *std::max_element(found.roundTripsMs.begin(), found.roundTripsMs.end());
    // Without a known rate, as behind a gateway, 9600 baud is assumed; network lines get their
    // allowance on top.
    const int byDefault = DefaultTimeoutMs(kQueryBytes, kReplyBytes, found.baud.value_or(9600)) +
                          (Remote(found) ? kNetworkAllowanceMs : 0);
    // Room for twice the slowest, as a loaded line or network gives.
    if (2 * slowest <= byDefault) return std::nullopt;
    // Rounded up to a multiple of 50, so the room is never cut: a slowest reply of 130 ms gives
    // 260 / 50 = 5.2, then 6, and 300 ms.
    return static_cast<int>(std::ceil(2 * slowest / 50.0) * 50);
}

// The settings are filled only at the end and only for a usable line, so each early return leaves
// them empty and usable false.
Diagnosis Diagnose(const LineFindings& found) {
    Diagnosis diagnosis;
    std::vector<Finding>& out = diagnosis.findings;
    out.push_back(OpeningFinding(found));
    if (found.opening != Opening::Opened) return diagnosis;
    // Counts gathered before a failure say little about the line, so they are left out and the
    // failure stands as the last finding.
    if (found.lineFailed) {
        out.push_back({Mark::Problem, "the line failed while it was examined: " + *found.lineFailed,
                       Remote(found) ? "a device server that drops the connection: check that no other program or "
                                       "gateway uses the line, then run this again"
                                     : "the adapter may have been unplugged: plug it in again and run this again"});
        return diagnosis;
    }
    SensorFindings(found, out);
    LineNoiseFindings(found, out);
    TimingFindings(found, out);
    Rs485Finding(found, out);
    if (found.outOfTime) out.push_back({Mark::Note, "the examination's time ran out before it was done", {}});

    // Both are needed: an answered read shows the line carries data, and a known address is what
    // the settings are built on; front() below relies on the list not being empty.
    diagnosis.usable = found.readsAnswered > 0 && !found.addresses.empty();
    if (!diagnosis.usable) return diagnosis;
    // The read command takes one address, the first found; the [[device]] entries further down
    // cover them all.
    const std::string address = std::to_string(found.addresses.front());
    // Behind a Modbus TCP gateway the rate is the gateway's own setting.
    const bool rated = found.kind != LineKind::ModbusTcp && found.baud;
    const std::string baud = rated ? std::to_string(*found.baud) : std::string();
    const std::optional<int> timeout = SuggestedTimeoutMs(found);
    // Empty when the default is enough, so that it can be appended to the command without a
    // further test.
    const std::string timeoutOption = timeout ? " --timeout " + std::to_string(*timeout) : std::string();
    std::vector<std::string>& settings = diagnosis.settings;
    // found.line, the endpoint itself, is used rather than the name the user typed, which may be a
    // mapped one.
    settings.push_back("qh7421d-cli read --port " + found.line + (rated ? " --baud " + baud : std::string()) +
                       " --address " + address + timeoutOption);
    const bool echoMark = found.echo && found.kind != LineKind::ModbusTcp;
    settings.push_back("qh7421d-cli ports map COM1 " + found.line + (echoMark ? " --echo" : "") +
                       "   # for the window, as COM1");
    settings.push_back("[line]");
    // JsonString puts the quotes round the value that the settings file needs for a string.
    settings.push_back("port = " + JsonString(found.line));
    if (rated) settings.push_back("baud = " + baud);
    if (timeout) settings.push_back("timeout_ms = " + std::to_string(*timeout));
    // One table for each sensor, in the order they were found.
    for (const std::uint8_t each : found.addresses) {
        settings.push_back("[[device]]");
        settings.push_back("address = " + std::to_string(each));
    }
    return diagnosis;
}

// Expects the Diagnosis made from the same findings; the port line comes from one and the rest
// from the other.
std::string DiagnosisText(const LineFindings& found, const Diagnosis& diagnosis) {
    std::string text = found.port + (found.port != found.line ? " (" + found.line + ")" : std::string()) + ":\n";
    for (const Finding& finding : diagnosis.findings) {
        // The three marks are padded to the same width, so the sentences line up and the arrow of
        // an advice starts beneath them.
        const char* mark = finding.mark == Mark::Ok ? "  ok       " : finding.mark == Mark::Note ? "  note     " : "  PROBLEM  ";
        text += mark + finding.what + "\n";
        if (!finding.advice.empty()) text += "           -> " + finding.advice + "\n";
    }
    if (!diagnosis.settings.empty()) {
        text += "\nsettings to use:\n";
        for (const std::string& line : diagnosis.settings) text += "  " + line + "\n";
    }
    return text;
}

std::string DiagnosisJson(const LineFindings& found, const Diagnosis& diagnosis) {
    // Generic because it serves optional int and double alike; a missing value becomes null, which
    // a reader can tell from a measured 0.
    const auto optional = [](const auto& value) { return value ? JsonNumber(static_cast<double>(*value)) : std::string("null"); };
    std::string findings;
    for (const Finding& finding : diagnosis.findings) {
        const char* mark = finding.mark == Mark::Ok ? "ok" : finding.mark == Mark::Note ? "note" : "problem";
        // An empty advice is kept as an empty string, so each finding has the same three keys.
        findings += std::string(findings.empty() ? "" : ",") + "{\"mark\":" + JsonString(mark) +
                    ",\"what\":" + JsonString(finding.what) + ",\"advice\":" + JsonString(finding.advice) + "}";
    }
    std::string addresses;
    for (const std::uint8_t address : found.addresses) addresses += (addresses.empty() ? "" : ",") + std::to_string(address);
    std::string settings;
    for (const std::string& line : diagnosis.settings) settings += (settings.empty() ? "" : ",") + JsonString(line);
    const char* rs485 = found.rs485 == Rs485Offer::Offered ? "offered" : found.rs485 == Rs485Offer::NotOffered ? "not_offered" : "not_asked";
    // The keys come in a fixed order and the object ends with a newline. The median is computed
    // afresh from the round trips, and is null when there are none.
    return "{\"port\":" + JsonString(found.port) + ",\"line\":" + JsonString(found.line) +
           ",\"usable\":" + (diagnosis.usable ? "true" : "false") + ",\"baud\":" + optional(found.baud) +
           ",\"addresses\":[" + addresses + "],\"echo\":" + (found.echo ? "true" : "false") +
           ",\"most_stray_bytes\":" + std::to_string(found.mostStrayBytes) + ",\"reads_asked\":" +
           std::to_string(found.readsAsked) + ",\"reads_answered\":" + std::to_string(found.readsAnswered) +
           ",\"round_trip_ms\":" + optional(MedianMs(found.roundTripsMs)) + ",\"wire_ms\":" + JsonNumber(found.wireMs) +
           ",\"latency_timer_ms\":" + optional(found.latencyTimerMs) + ",\"rs485\":" + JsonString(rs485) +
           ",\"elapsed_ms\":" + JsonNumber(std::round(found.elapsedMs)) + ",\"findings\":[" + findings +
           "],\"settings\":[" + settings + "]}\n";
}

}  // namespace qh
