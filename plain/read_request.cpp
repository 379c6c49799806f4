#include "plain/read_request.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/poll_engine.h"
#include "options/command_options.h"
#include "options/option_values.h"

namespace qh {

namespace {

bool Ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7f; });
}

// "--name value" and "--name=value" as the commands' parser splits them.
struct Given {
    const OptionSpec* spec;
    std::string_view value;
};

std::optional<std::vector<Given>> SplitOptions(std::span<const char* const> args, const OptionTable& table) {
    std::vector<Given> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg(args[i]);
        if (!arg.starts_with("--") || arg.size() == 2) return std::nullopt;
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
        const OptionSpec* spec = FindOption(table, name);
        if (!spec) return std::nullopt;
        const bool takesValue = spec->kind != ValueKind::Flag;
        Given option{spec, {}};
        if (equals != std::string_view::npos) {
            if (!takesValue) return std::nullopt;
            option.value = arg.substr(equals + 1);
        } else if (takesValue) {
            if (i + 1 == args.size()) return std::nullopt;
            option.value = std::string_view(args[++i]);
        }
        if (!Ascii(option.value)) return std::nullopt;
        for (const Given& earlier : given)
            if (earlier.spec == option.spec) return std::nullopt;
        given.push_back(option);
    }
    return given;
}

// The value by its option's rule into the request; false when the commands
// would refuse it (and then say why).
bool Take(ReadRequest& request, PollPlan& plan, const Given& option) {
    const OptionSpec& spec = *option.spec;
    const std::string_view name = spec.name;
    switch (spec.kind) {
    case ValueKind::Flag:
        (name == "rs485" ? request.rs485 : request.json) = true;
        return true;
    case ValueKind::Text: {
        Result<PortName, std::string> port = ParsePortName(option.value);
        if (port) request.port = std::move(*port);
        return port.ok();
    }
    case ValueKind::Decimal: {
        const Result<std::string, std::string> text = DecimalValue(spec, option.value);
        if (text) (name == "temp-offset" ? request.query.tempOffset : request.query.humOffset) = *text;
        return text.ok();
    }
    case ValueKind::Duration: {
        const Result<std::int64_t, std::string> ms = DurationValue(spec, option.value);
        if (ms) plan.durationMs = *ms;
        return ms.ok();
    }
    case ValueKind::Whole: break;
    }
    const Result<std::int64_t, std::string> number = WholeValue(spec, option.value);
    if (!number) return false;
    const std::int64_t value = *number;
    if (name == "baud") {
        request.baud = static_cast<std::int32_t>(value);
        request.baudGiven = true;
    } else if (name == "address") {
        request.address = static_cast<std::uint8_t>(value);
    } else if (name == "timeout") {
        request.timeoutMs = static_cast<int>(value);
    } else if (name == "retries") {
        request.retries = static_cast<int>(value);
    } else if (name == "gap") {
        request.pauses.gapMs = static_cast<int>(value);
    } else if (name == "settle") {
        request.pauses.settleMs = static_cast<int>(value);
    } else if (name == "start") {
        request.query.start = static_cast<std::uint8_t>(value);
    } else if (name == "length") {
        request.query.length = static_cast<std::uint8_t>(value);
    } else if (name == "interval") {
        plan.intervalMs = static_cast<int>(value);
    } else if (name == "count") {
        plan.count = value;
    } else {
        return false;  // an option this road does not know what to do with
    }
    return true;
}

std::optional<PollRequest> PlainRequest(std::span<const char* const> args, const OptionTable& table) {
    const std::optional<std::vector<Given>> given = SplitOptions(args, table);
    if (!given) return std::nullopt;
    PollRequest request;
    for (const Given& option : *given)
        if (!Take(request.read, request.plan, option)) return std::nullopt;
    // The commands refuse RS-485 mode on a line behind the network.
    const Endpoint* line = request.read.port ? std::get_if<Endpoint>(&*request.read.port) : nullptr;
    if (request.read.rs485 && line && IsRemote(*line)) return std::nullopt;
    return request;
}

}  // namespace

std::optional<ReadRequest> PlainReadRequest(std::span<const char* const> args) {
    const std::optional<PollRequest> request = PlainRequest(args, ReadOptions());
    if (!request) return std::nullopt;
    return request->read;
}

std::optional<PollRequest> PlainPollRequest(std::span<const char* const> args) {
    std::optional<PollRequest> request = PlainRequest(args, PollOptions());
    // An interval the gap leaves too short is the commands' to refuse.
    if (request && IntervalTooShort({{request->read.address, {}, request->read.query}}, request->read.baud,
                                    request->plan.intervalMs, request->read.pauses.gapMs))
        return std::nullopt;
    return request;
}

}  // namespace qh
