#include "engine/read_texts.h"

#include <cstdio>

#include "engine/json_text.h"

namespace qh {

namespace {

std::string JsonText(const std::string& text) { return text.empty() ? "null" : text; }

std::string ReadingWords(const char* name, const ReadOut& out, const char* unit) {
    if (out.shown.empty()) return std::string(name) + " -";
    if (out.invalid) return std::string(name) + " invalid";
    return std::string(name) + ' ' + out.shown + unit;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char pair[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, " %02X", byte);
        text += pair;
    }
    return text;
}

}  // namespace

std::string ReadLine(const Readings& readings) {
    return ReadingWords("temperature", readings.temperature, " °C") + "  " +
           ReadingWords("humidity", readings.humidity, " %") + '\n';
}

std::string ReadJson(const ReadSource& source, const Readings& readings, double roundTripMs) {
    std::string registers;
    for (const auto& value : {readings.register0, readings.register1}) {
        if (!value) continue;
        if (!registers.empty()) registers += ',';
        registers += std::to_string(*value);
    }
    char roundTrip[32];
    std::snprintf(roundTrip, sizeof roundTrip, "%.1f", roundTripMs);
    const auto valid = [](const ReadOut& out) { return out.value ? "true" : "false"; };
    return "{\"device\":" + std::to_string(source.device) + ",\"port\":" + JsonString(source.port) +
           ",\"baud\":" + std::to_string(source.baud) + ",\"registers\":[" + registers +
           "],\"temperature\":" + JsonText(readings.temperature.shown) + ",\"humidity\":" +
           JsonText(readings.humidity.shown) + ",\"temperature_valid\":" + valid(readings.temperature) +
           ",\"humidity_valid\":" + valid(readings.humidity) +
           ",\"round_trip_ms\":" + roundTrip + "}\n";
}

std::string ReadFailureJson(const ReadSource& source, std::string_view outcome, const Failure& failure) {
    return "{\"device\":" + std::to_string(source.device) + ",\"port\":" + JsonString(source.port) +
           ",\"baud\":" + std::to_string(source.baud) + ",\"outcome\":" + JsonString(outcome) +
           ",\"error\":" + JsonString(failure.text) + "}\n";
}

std::string OutcomeWords(ReplyOutcome outcome, std::uint8_t exceptionCode) {
    std::string text(OutcomeName(outcome));
    if (outcome != ReplyOutcome::Exception) return text;
    char code[8];
    std::snprintf(code, sizeof code, " %02X", exceptionCode);
    text += code;
    const std::string_view meaning = ExceptionCodeName(exceptionCode);
    if (!meaning.empty()) text += " (" + std::string(meaning) + ')';
    return text;
}

std::string FailureWords(const ExchangeResult& end, int device, int timeoutMs) {
    const std::string attempts = end.attempts == 1 ? "1 attempt" : std::to_string(end.attempts) + " attempts";
    if (!end.portError.empty()) return LineFailure(end.portError).text;
    if (end.outcome == ReplyOutcome::Timeout)
        return "timeout: no reply from device " + std::to_string(device) + " within " + std::to_string(timeoutMs) +
               " ms (" + attempts + ')';
    std::string text = OutcomeWords(end.outcome, end.exceptionCode) + ": ";
    switch (end.outcome) {
    case ReplyOutcome::BadCrc: text += "the reply's CRC does not match"; break;
    case ReplyOutcome::OtherDevice: text += "the reply came from another device"; break;
    case ReplyOutcome::Exception: text += "device " + std::to_string(device) + " refused the request"; break;
    case ReplyOutcome::ShortReply: text += "the reply stopped after " + std::to_string(end.reply.size()) + " bytes"; break;
    case ReplyOutcome::BadReply: text += "the reply's function code or byte count does not fit the request"; break;
    default: break;
    }
    return text + " (" + attempts + "; received:" + (end.reply.empty() ? std::string(" nothing") : Hex(end.reply)) + ')';
}

Failure LineFailure(std::string_view why) { return {FailureKind::Line, "the line failed: " + std::string(why)}; }

Result<std::uint8_t, Failure> ReadAddressEnd(const ExchangeResult& end, int timeoutMs) {
    if (const Result<void, Failure> answered = ExchangeEnd(end, kReadAddressTarget, timeoutMs); !answered) {
        // Sensors that answer the broadcast at once garble each other's reply.
        const bool garbled = end.portError.empty() &&
                             (end.outcome == ReplyOutcome::ShortReply || end.outcome == ReplyOutcome::BadCrc ||
                              end.outcome == ReplyOutcome::BadReply);
        if (!garbled) return Failed{answered.error()};
        return Failed{Failure{answered.error().kind,
                              answered.error().text +
                                  "; several devices may have answered at once: the read-address request is for a "
                                  "line with one sensor; ask each address, or run scan"}};
    }
    if (end.alsoAnswered.empty()) return end.reply.at(0);
    std::string names = std::to_string(end.reply.at(0));
    for (const std::uint8_t other : end.alsoAnswered) names += ", " + std::to_string(other);
    return Failed{Failure{FailureKind::NoReply,
                          "several devices answered (" + names +
                              "): the read-address request is for a line with one sensor; ask each address, or run scan"}};
}

Result<void, Failure> ExchangeEnd(const ExchangeResult& end, int device, int timeoutMs) {
    if (end.portError.empty() && end.outcome == ReplyOutcome::Answered) return {};
    if (!end.portError.empty()) return Failed{LineFailure(end.portError)};
    return Failed{Failure{FailureKind::NoReply, FailureWords(end, device, timeoutMs)}};
}

}  // namespace qh
