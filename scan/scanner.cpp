#include "scan/scanner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>

#include "engine/read_texts.h"
#include "engine/scan_probes.h"
#include "line/transaction.h"

namespace qh {

namespace {

class Scan {
public:
    Scan(LinePort& port, const ScanPlan& plan, const std::function<void(const ScanProgress&)>& onProgress)
        : port_(port), plan_(plan), onProgress_(onProgress), transaction_(&port, plan.line.framing), pace_(plan.line.pauses) {
        clock_.start();
        pace_.Opened(std::chrono::steady_clock::now());  // the line was opened just before
    }

    ScanResult Run() {
        for (rateIndex_ = 0; rateIndex_ < plan_.bauds.size() && !result_.lineFailure; ++rateIndex_) {
            ScanRate(plan_.bauds[rateIndex_]);
        }
        Report(0, std::nullopt, 0);
        return result_;
    }

private:
    void ScanRate(qint32 baud) {
        if (!port_.SetBaudRate(baud)) {
            result_.lineFailure = LineFailure(port_.errorString().toStdString());
            return;
        }
        Report(baud, std::nullopt, 0);
        // Behind a Modbus TCP gateway each unit id is asked: the gateway
        // answers for its units, not as a bus would.
        const LineAnswer answer =
            plan_.line.framing == FramingKind::ModbusTcp ? LineAnswer::Several : AskWhoIsThere(baud);
        const bool oneByOne = answer == LineAnswer::Garbled || answer == LineAnswer::Several;
        if (result_.lineFailure || (!oneByOne && !plan_.full)) {
            return;
        }
        for (std::size_t i = 0; i < plan_.addresses.size() && !result_.lineFailure; ++i) {
            const std::uint8_t address = plan_.addresses[i];
            if (std::ranges::find(result_.found, FoundSensor{address, baud}) != result_.found.end()) {
                continue;  // already named by the read-address probe
            }
            Report(baud, address, plan_.addresses.size() - i);
            if (Answers(address, baud)) {
                result_.found.push_back({address, FoundAt(baud)});
            }
        }
    }

    // Behind a Modbus TCP gateway a sensor has no rate of ours.
    qint32 FoundAt(qint32 baud) const { return plan_.line.framing == FramingKind::ModbusTcp ? 0 : baud; }

    LineAnswer AskWhoIsThere(qint32 baud) {
        const ExchangeResult reply = transaction_.Run(WhoIsThereProbe(plan_.line, baud), pace_);
        if (!reply.portError.empty()) {
            result_.lineFailure = LineFailure(reply.portError);
            return LineAnswer::Silence;
        }
        const LineAnswer answer = WhoIsThereAnswer(reply);
        if (answer == LineAnswer::OneSensor || answer == LineAnswer::Several) {
            result_.found.push_back({reply.reply.at(0), baud});
            for (const std::uint8_t other : reply.alsoAnswered) result_.found.push_back({other, baud});
        }
        return answer;
    }

    bool Answers(std::uint8_t address, qint32 baud) {
        const ExchangeResult reply = transaction_.Run(AddressProbe(plan_.line, baud, address), pace_);
        if (!reply.portError.empty()) {
            result_.lineFailure = LineFailure(reply.portError);
            return false;
        }
        return SensorAnswered(reply);
    }

    // Time left at most: the rest of this rate's sweep, then a probe (and,
    // with --full, a sweep) at each rate still to come.
    void Report(qint32 baud, std::optional<std::uint8_t> address, std::size_t addressesLeft) {
        qint64 leftMs = static_cast<qint64>(addressesLeft) * (baud != 0 ? plan_.ProbeCostMs(baud) : 0);
        for (std::size_t next = rateIndex_ + 1; next < plan_.bauds.size() && baud != 0; ++next) {
            const qint64 perProbe = plan_.ProbeCostMs(plan_.bauds[next]);
            leftMs += perProbe * (1 + (plan_.full ? static_cast<qint64>(plan_.addresses.size()) : 0));
        }
        if (baud != 0 && !address) {
            leftMs += plan_.ProbeCostMs(baud) * (1 + (plan_.full ? static_cast<qint64>(plan_.addresses.size()) : 0));
        }
        onProgress_(ScanProgress{baud, address, result_.found.size(), clock_.elapsed(), leftMs});
    }

    LinePort& port_;
    const ScanPlan& plan_;
    const std::function<void(const ScanProgress&)>& onProgress_;
    Transaction transaction_;
    LinePace pace_;
    QElapsedTimer clock_;
    ScanResult result_;
    std::size_t rateIndex_ = 0;
};

}  // namespace

ScanResult ScanLine(LinePort& port, const ScanPlan& plan, const std::function<void(const ScanProgress&)>& onProgress) {
    return Scan(port, plan, onProgress).Run();
}

Result<void, Failure> ScanEnd(const ScanResult& result) {
    if (result.lineFailure) return Failed{*result.lineFailure};
    if (result.found.empty()) return Failed{Failure{FailureKind::NoneFound, "no sensor found"}};
    return {};
}

}  // namespace qh
