// The read and poll command lines on any arguments (the input's bytes cut
// at NULs; the first byte chooses read or poll): what the plain road takes
// on is within every option's limits, and reading it again gives the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/limits.h"
#include "engine/poll_plan.h"
#include "plain/read_request.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckRead(const qh::ReadRequest& read) {
    Check(read.address >= 1 && read.address <= qh::kHighestDeviceAddress);
    Check(read.baud >= 1 && read.baud <= qh::kHighestBaud);
    Check(!read.timeoutMs || (*read.timeoutMs >= 1 && *read.timeoutMs <= qh::kLongestTimeoutMs));
    Check(read.retries >= 0 && read.retries <= qh::kMostRetries);
    Check(read.pauses.gapMs >= 0 && read.pauses.gapMs <= qh::kLongestGapMs);
    Check(read.pauses.settleMs >= 0 && read.pauses.settleMs <= qh::kLongestSettleMs);
    Check(read.query.length >= 1 && read.query.length <= 2);
    Check(!read.query.tempOffset.empty() && !read.query.humOffset.empty());
    Check(!read.SettledOnCommandLine() || read.port.has_value());
}

bool Same(const qh::ReadRequest& a, const qh::ReadRequest& b) {
    return a.port == b.port && a.baud == b.baud && a.baudGiven == b.baudGiven && a.address == b.address &&
           a.timeoutMs == b.timeoutMs && a.retries == b.retries && a.query.start == b.query.start &&
           a.query.length == b.query.length && a.query.tempOffset == b.query.tempOffset &&
           a.query.humOffset == b.query.humOffset && a.json == b.json && a.rs485 == b.rs485 &&
           a.pauses == b.pauses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool poll = data[0] & 1;
    std::vector<std::string> words(1);
    for (std::size_t i = 1; i < size && words.size() <= 64; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> args;
    for (const std::string& word : words) args.push_back(word.c_str());

    if (!poll) {
        const auto read = qh::PlainReadRequest(args);
        if (!read) return 0;
        CheckRead(*read);
        const auto again = qh::PlainReadRequest(args);
        Check(again && Same(*read, *again));
        return 0;
    }
    const auto request = qh::PlainPollRequest(args);
    if (!request) return 0;
    CheckRead(request->read);
    Check(!request->read.json);
    Check(request->plan.intervalMs >= qh::kShortestIntervalMs && request->plan.intervalMs <= qh::kLongestIntervalMs);
    Check(!request->plan.count || *request->plan.count >= 1);
    Check(!request->plan.durationMs || *request->plan.durationMs >= 1);
    const auto again = qh::PlainPollRequest(args);
    Check(again && Same(request->read, again->read) && again->plan.intervalMs == request->plan.intervalMs &&
          again->plan.count == request->plan.count && again->plan.durationMs == request->plan.durationMs);
    return 0;
}
