#include "plain/read_request.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/limits.h"
#include "protocol/numeric_text.h"

namespace qh {

namespace {

constexpr std::array kValueOptions{std::string_view("port"),   std::string_view("baud"),   std::string_view("address"),
                                   std::string_view("timeout"), std::string_view("retries"), std::string_view("start"),
                                   std::string_view("length"), std::string_view("temp-offset"), std::string_view("hum-offset")};
constexpr std::array kPollValueOptions{std::string_view("interval"), std::string_view("count"),
                                       std::string_view("duration")};

// What each command takes besides the options they share.
struct CommandOptions {
    std::span<const std::string_view> values;
    std::string_view flag;  // empty: none
};
constexpr CommandOptions kReadOptions{{}, "json"};
constexpr CommandOptions kPollOptions{kPollValueOptions, {}};

bool Ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7f; });
}

// Digits only (leading zeros read as the full program reads them).
std::optional<std::int64_t> PlainNumber(std::string_view text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// "--name value" and "--name=value" as the full program's parser splits them.
struct Given {
    std::string_view name;
    std::optional<std::string_view> value;
};

std::optional<std::vector<Given>> SplitOptions(std::span<const char* const> args, const CommandOptions& own) {
    std::vector<Given> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg(args[i]);
        if (!arg.starts_with("--") || arg.size() == 2) return std::nullopt;
        const std::size_t equals = arg.find('=');
        Given option{arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2), std::nullopt};
        const bool takesValue =
            std::find(kValueOptions.begin(), kValueOptions.end(), option.name) != kValueOptions.end() ||
            std::find(own.values.begin(), own.values.end(), option.name) != own.values.end();
        if (!takesValue && (own.flag.empty() || option.name != own.flag)) return std::nullopt;
        if (equals != std::string_view::npos) {
            if (!takesValue) return std::nullopt;
            option.value = arg.substr(equals + 1);
        } else if (takesValue) {
            if (i + 1 == args.size()) return std::nullopt;
            option.value = std::string_view(args[++i]);
        }
        if (option.value && !Ascii(*option.value)) return std::nullopt;
        for (const Given& earlier : given)
            if (earlier.name == option.name) return std::nullopt;
        given.push_back(option);
    }
    return given;
}

bool Take(ReadRequest& request, const Given& option) {
    const std::string_view name = option.name;
    const std::string_view value = option.value.value_or(std::string_view());
    const auto number = [&](std::int64_t low, std::int64_t high, auto& target) {
        const std::optional<std::int64_t> parsed = PlainNumber(value, low, high);
        if (parsed) target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
        return parsed.has_value();
    };
    if (name == "json") return request.json = true;
    if (name == "port") return !(request.port = value).empty();
    if (name == "baud") return number(1, kHighestBaud, request.baud);
    if (name == "address") return number(1, 255, request.address);
    if (name == "retries") return number(0, kMostRetries, request.retries);
    if (name == "start") return number(0, 255, request.query.start);
    if (name == "length") return number(1, 2, request.query.length);
    if (name == "timeout") {
        int timeout = 0;
        if (!number(1, kLongestTimeoutMs, timeout)) return false;
        request.timeoutMs = timeout;
        return true;
    }
    std::string& offset = name == "temp-offset" ? request.query.tempOffset : request.query.humOffset;
    offset = value;
    return TwoDecimalSum(offset, 0).has_value();
}

// "90s", "10m", "2h", "500ms" or plain seconds, more than nothing and at most a year.
std::optional<std::int64_t> PlainDuration(std::string_view text) {
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0 || digits > 12) return std::nullopt;
    const std::optional<std::int64_t> count = PlainNumber(text.substr(0, digits), 1, 999'999'999'999);
    const std::string_view unit = text.substr(digits);
    const std::int64_t unitMs = unit == "ms" ? 1 : unit == "s" || unit.empty() ? 1000 : unit == "m" ? 60'000
                                : unit == "h" ? 3'600'000 : 0;
    constexpr std::int64_t kYearMs = 366LL * 24 * 3'600'000;
    if (!count || unitMs == 0 || *count > kYearMs / unitMs) return std::nullopt;
    return *count * unitMs;
}

bool TakePollOption(PollRequest& request, const Given& option) {
    const std::string_view value = option.value.value_or(std::string_view());
    if (option.name == "duration") return (request.plan.durationMs = PlainDuration(value)).has_value();
    if (option.name == "count") return (request.plan.count = PlainNumber(value, 1, 1'000'000'000)).has_value();
    const std::optional<std::int64_t> interval = PlainNumber(value, kShortestIntervalMs, kLongestIntervalMs);
    if (interval) request.plan.intervalMs = static_cast<int>(*interval);
    return interval.has_value();
}

std::optional<ReadRequest> PlainRequest(std::span<const char* const> args, const CommandOptions& own,
                                        PollRequest* poll) {
    const std::optional<std::vector<Given>> given = SplitOptions(args, own);
    if (!given) return std::nullopt;
    ReadRequest request;
    bool baudGiven = false;
    for (const Given& option : *given) {
        const bool own = std::find(kPollValueOptions.begin(), kPollValueOptions.end(), option.name) !=
                         kPollValueOptions.end();
        if (!(own && poll ? TakePollOption(*poll, option) : Take(request, option))) return std::nullopt;
        baudGiven = baudGiven || option.name == "baud";
    }
    // Without both, the window's comm.set decides.
    if (request.port.empty() || !baudGiven) return std::nullopt;
    return request;
}

}  // namespace

std::optional<ReadRequest> PlainReadRequest(std::span<const char* const> args) {
    return PlainRequest(args, kReadOptions, nullptr);
}

std::optional<PollRequest> PlainPollRequest(std::span<const char* const> args) {
    PollRequest poll;
    const std::optional<ReadRequest> read = PlainRequest(args, kPollOptions, &poll);
    if (!read) return std::nullopt;
    poll.read = *read;
    return poll;
}

}  // namespace qh
