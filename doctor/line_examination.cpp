/*
 * Opens a line, asks the system about a local port, looks for sensors and then reads one
 * repeatedly to time it. The steps run in that order because each builds on the last: Open makes
 * the port and the transaction, and Read needs the address and rate that the search left in
 * found_. Exchanges go through Ask, which applies the common deadline and records echo and line
 * failure for the later steps. Whatever was found by the time a step gives up is still returned.
 */
#include "doctor/line_examination.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/exchange_rules.h"
#include "engine/limits.h"
#include "engine/measurement.h"
#include "engine/poll_engine.h"
#include "engine/scan_probes.h"
#include "line/transaction.h"
#include "transport/line_port_factory.h"

namespace qh {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kQueryBytes = 8;
// A USB adapter's latency timer may hold a reply this long (FTDI's default).
constexpr int kLatencyAllowanceMs = 16;
// Units asked behind a Modbus TCP gateway when no address is given.
constexpr int kUnitsAsked = 16;

// std::visit needs a case for each alternative, so a new kind of endpoint does not compile until
// it is given a LineKind here.
LineKind KindOf(const Endpoint& line) {
    return std::visit(Overloaded{
                          [](const SerialDevice&) { return LineKind::Serial; },
                          [](const TcpServer&) { return LineKind::Tcp; },
                          [](const Rfc2217Server&) { return LineKind::Rfc2217; },
                          [](const ModbusTcpServer&) { return LineKind::ModbusTcp; },
                      },
                      line);
}

// Errors without a kind of their own are told apart only by where the line is: a network line did
// not connect, a local port failed in some other way.
Opening OpeningOf(LineError error, bool remote) {
    switch (error) {
    case LineError::Missing: return Opening::Missing;
    case LineError::Busy: return Opening::Busy;
    case LineError::Permission: return Opening::Permission;
    default: return remote ? Opening::Unreachable : Opening::Other;
    }
}

// Made for one Run. It keeps references to the ask and the facts, so both must outlive it.
class Examination {
public:
    // The deadline is set here, before the port is opened, so a slow connect uses up time that the
    // search and the reads then lack.
    Examination(const ExaminationAsk& ask, const PortFacts& facts)
        : ask_(ask), facts_(facts), deadline_(Clock::now() + std::chrono::milliseconds(ask.limitMs)) {
        clock_.start();
        found_.port = ask.port;
        found_.line = EndpointText(ask.line);
        found_.kind = KindOf(ask.line);
    }

    LineFindings Run() {
        if (Open()) {
            AskSystem();
            FindSensors();
            Read();
        }
        // Set after the steps whether or not the line opened, so a failed opening reports its time
        // too.
        found_.elapsedMs = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        return found_;
    }

private:
    bool Remote() const { return found_.kind != LineKind::Serial; }
    // Has a side effect: it marks the examination as out of time, so ask it only while work is
    // left. A failed line is tested first and does not count as a timeout.
    bool TimeLeft() {
        if (found_.lineFailed) return false;
        if (Clock::now() < deadline_) return true;
        found_.outOfTime = true;
        return false;
    }
    const SerialDevice* Local() const { return std::get_if<SerialDevice>(&ask_.line); }

    bool Open() {
        const std::int32_t first = ask_.baud.value_or(kDoctorRates[0]);
        port_ = MakeLinePort(ask_.line);
        // Tested before opening, so that an absent device is reported as Missing whatever error
        // the port would give.
        if (const SerialDevice* serial = Local(); serial && !QFileInfo::exists(QString::fromStdString(serial->path))) {
            found_.opening = Opening::Missing;
            return false;
        }
        QElapsedTimer connecting;
        connecting.start();
        // Only a network line waits here for its connection; a local port is ready once Open
        // succeeds.
        if (!port_->Open(ask_.line, first) || (Remote() && !port_->WaitReady(ConnectWaitMs(ask_.timeoutMs)))) {
            found_.opening = OpeningOf(port_->lineError(), Remote());
            found_.openError = port_->errorString().toStdString();
            // The system is asked for the holder only when it can help. The facts are optional
            // functions, and calling an empty one would throw.
            if (found_.opening == Opening::Busy && facts_.holder && Local()) found_.holder = facts_.holder(Local()->path);
            return false;
        }
        if (Remote()) found_.connectMs = static_cast<double>(connecting.nsecsElapsed()) / 1e6;
        // The transaction works on the port by pointer, so it is made only once the port is open.
        transaction_ = std::make_unique<Transaction>(port_.get(), FramingFor(ask_.line));
        return true;
    }

    // Runs after Open because the RS-485 question needs the open terminal's descriptor. When the
    // answer is unknown the finding stays NotAsked.
    void AskSystem() {
        const SerialDevice* serial = Local();
        if (!serial) return;
        if (facts_.latencyTimerMs) found_.latencyTimerMs = facts_.latencyTimerMs(serial->path);
        if (facts_.rs485Offered && port_->TerminalHandle() >= 0)
            if (const std::optional<bool> offered = facts_.rs485Offered(port_->TerminalHandle()))
                found_.rs485 = *offered ? Rs485Offer::Offered : Rs485Offer::NotOffered;
    }

    // Generous: an adapter's latency timer and a network come on top of the wire.
    int WaitMs(std::int32_t baud) const {
        // A timeout given by the user replaces the allowances altogether; nothing is added to it.
        if (ask_.timeoutMs) return *ask_.timeoutMs;
        return DefaultTimeoutMs(kQueryBytes, 9, baud) + kLatencyAllowanceMs + (Remote() ? kNetworkAllowanceMs : 0);
    }

    // Takes the order by value to put the deadline in. Echo is kept once seen: one exchange with
    // at least the 8 bytes of a query sent back is enough.
    ExchangeResult Ask(ExchangeOrder order) {
        order.deadline = deadline_;
        const ExchangeResult result = transaction_->Run(order);
        if (!result.portError.empty()) found_.lineFailed = result.portError;
        found_.echo = found_.echo || result.echoedBytes >= kQueryBytes;
        return result;
    }

    // Built anew for each rate, since the wait depends on it.
    ProbeLine Probing(std::int32_t baud) const {
        return {WaitMs(baud), 0, Remote(), FramingFor(ask_.line)};
    }

    // Stops at the first rate where anything answers and leaves the port set to it; Read relies on
    // that, as it sets no rate itself.
    void FindSensors() {
        if (found_.kind == LineKind::ModbusTcp) return FindUnits();
        std::vector<std::int32_t> rates(std::begin(kDoctorRates), std::end(kDoctorRates));
        if (ask_.baud) rates = {*ask_.baud};
        for (const std::int32_t baud : rates) {
            if (!TimeLeft()) return;
            // A rate the port refuses is passed over and stays out of ratesTried, so the report
            // names only rates really asked.
            if (!port_->SetBaudRate(baud)) continue;
            found_.ratesTried.push_back(baud);
            ExchangeResult who = Ask(WhoIsThereProbe(Probing(baud), baud));
            // Without this a failed exchange would be taken for silence and the next rate tried on
            // a dead line.
            if (found_.lineFailed) return;
            // Garbled once may be what was left on a line just opened: asked again before it counts.
            if (WhoIsThereAnswer(who) == LineAnswer::Garbled && TimeLeft()) who = Ask(WhoIsThereProbe(Probing(baud), baud));
            const LineAnswer answer = WhoIsThereAnswer(who);
            if (answer == LineAnswer::OneSensor || answer == LineAnswer::Several) {
                found_.baud = baud;
                // The reply's first byte is the address of the sensor that sent it; the others
                // that answered follow.
                found_.addresses.push_back(who.reply.at(0));
                found_.addresses.insert(found_.addresses.end(), who.alsoAnswered.begin(), who.alsoAnswered.end());
                return;
            }
            // The rate is right though the replies collided. A given address can still be asked
            // alone; without one the list stays empty and Read does nothing.
            if (answer == LineAnswer::Garbled) {
                found_.baud = baud;
                found_.garbled = true;
                if (ask_.address && SensorAnswered(Ask(AddressProbe(Probing(baud), baud, *ask_.address))))
                    found_.addresses.push_back(*ask_.address);
                return;
            }
            // A sensor that keeps quiet to the read-address request may still answer its address.
            if (ask_.address && SensorAnswered(Ask(AddressProbe(Probing(baud), baud, *ask_.address)))) {
                found_.baud = baud;
                found_.addresses.push_back(*ask_.address);
                return;
            }
        }
    }

    // A given address is the only unit asked; otherwise units 1 to 16 are, up to the first that
    // answers. The counter is an int because a byte would wrap after 255 and never pass a limit of
    // 255.
    void FindUnits() {
        const std::int32_t baud = ask_.baud.value_or(kDoctorRates[0]);
        for (int unit = ask_.address.value_or(1); unit <= (ask_.address ? *ask_.address : kUnitsAsked); ++unit) {
            if (!TimeLeft()) return;
            if (SensorAnswered(Ask(AddressProbe(Probing(baud), baud, static_cast<std::uint8_t>(unit))))) {
                found_.addresses.push_back(static_cast<std::uint8_t>(unit));
                return;
            }
        }
    }

    void Read() {
        if (found_.addresses.empty()) return;
        // Behind a gateway no rate was found, so the given one or the first of the list serves,
        // only to work out the wait.
        const std::int32_t baud = found_.baud.value_or(ask_.baud.value_or(kDoctorRates[0]));
        const std::uint8_t address = ask_.address.value_or(found_.addresses.front());
        // Request and reply, 8 + 9 = 17 bytes. Left at 0 for Modbus TCP, where the rate of the
        // serial side is not known here.
        if (found_.kind != LineKind::ModbusTcp)
            found_.wireMs = std::chrono::duration<double, std::milli>(WireTime(kQueryBytes + 9, baud)).count();
        const Frame query = MeasurementFrame(address, MeasurementOptions{});
        // The count is tested first, so that time running out after the last read does not mark
        // the examination as unfinished.
        for (int i = 0; i < ask_.reads && TimeLeft(); ++i) {
            const ExchangeResult read = Ask(OrderFor(query, WaitMs(baud), 0));
            // Returns before counting, so that a read cut short is not reported as a lost reply.
            if (read.stopped || found_.lineFailed) return;
            ++found_.readsAsked;
            if (read.outcome != ReplyOutcome::Answered) continue;
            ++found_.readsAnswered;
            if (read.roundTripMs) found_.roundTripsMs.push_back(*read.roundTripMs);
            if (read.strayBytes > 0) {
                ++found_.repliesWithStrayBytes;
                found_.mostStrayBytes = std::max(found_.mostStrayBytes, read.strayBytes);
            }
        }
    }

    const ExaminationAsk& ask_;
    const PortFacts& facts_;
    const Clock::time_point deadline_;
    QElapsedTimer clock_;
    LineFindings found_;
    // Declared before the transaction, so it is destroyed after it and the transaction's pointer
    // stays valid to the end.
    std::unique_ptr<LinePort> port_;
    std::unique_ptr<Transaction> transaction_;
};

}  // namespace

// The temporary lives until Run has returned its copy of the findings, so its references to the
// arguments hold throughout.
LineFindings ExamineLine(const ExaminationAsk& ask, const PortFacts& facts) { return Examination(ask, facts).Run(); }

}  // namespace qh
