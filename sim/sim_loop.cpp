#include "sim/sim_loop.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "sim/bus_replies.h"
#include "sim/line_rate.h"
#include "sim/line_schedule.h"
#include "sim/request_extractor.h"
#include "sim/sensor_bus.h"

namespace qh::sim {

namespace {

using Clock = LineSchedule::Clock;

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxUnsent = 64 * 1024;  // nobody reading: keep the newest bytes only

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", b);
        text += digits;
    }
    return text;
}

class Simulator {
public:
    Simulator(const SimOptions& options, const PseudoTerminal& pty, int stopFd)
        : options_(options),
          stopFd_(stopFd),
          masterFd_(pty.MasterFd()),
          slaveFd_(pty.SlaveFd()),
          seed_(options.seed ? *options.seed : std::random_device{}()),
          bus_(options.addresses),
          shaper_(options.faults, seed_),
          schedule_(options.paceBaud, options.wire, options.latency),
          started_(Clock::now()) {
        // Each sensor drifts on its own; the first keeps the seed itself.
        for (std::size_t i = 0; i < bus_.Size(); ++i) {
            climates_.emplace_back(seed_ + static_cast<std::uint32_t>(i));
        }
    }

    int Run() {
        if (!options_.stamps.empty() && !OpenStamps()) {
            std::perror("qh7421d-sim: stamps");
            return 1;
        }
        while (!TimeIsUp(Clock::now())) {
            pollfd fds[2] = {{masterFd_, static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0},
                             {stopFd_, POLLIN, 0}};
            pollfd& fd = fds[0];
            const timespec timeout = Timeout(Clock::now());
            const int ready = ::ppoll(fds, 2, TimeoutOrNull(timeout), nullptr);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                return 0;  // SIGINT or SIGTERM
            }
            if (ready < 0) {
                std::perror("qh7421d-sim: poll");
                return 1;
            }
            if ((fd.revents & POLLIN) != 0 && !ReadRequests()) {
                return 1;
            }
            // Never expected while we hold a slave descriptor; without this a
            // hang-up would wake poll at once, over and over.
            if ((fd.revents & POLLIN) == 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                std::fprintf(stderr, "qh7421d-sim: the pseudo-terminal failed\n");
                return 1;
            }
            SendDue(Clock::now());
        }
        return 0;
    }

private:
    bool TimeIsUp(Clock::time_point now) const {
        return options_.exitAfter && now - started_ >= *options_.exitAfter;
    }

    // Until the next byte is due or the run ends; -1 (no timeout) when neither is pending.
    timespec Timeout(Clock::time_point now) const {
        std::optional<Clock::time_point> wake = schedule_.NextDue();
        if (options_.exitAfter) {
            const auto end = started_ + *options_.exitAfter;
            wake = wake ? std::min(*wake, end) : end;
        }
        if (!wake) {
            return {-1, 0};
        }
        const auto left = std::max(Clock::duration::zero(), *wake - now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }

    static const timespec* TimeoutOrNull(const timespec& timeout) {
        return timeout.tv_sec < 0 ? nullptr : &timeout;
    }

    bool ReadRequests() {
        std::uint8_t buffer[kReadChunk];
        const ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return true;
        }
        if (n <= 0) {
            std::perror("qh7421d-sim: read");
            return false;
        }
        const std::span<const std::uint8_t> received(buffer, static_cast<std::size_t>(n));
        if (options_.echo) {
            schedule_.Echo(Clock::now(), received);  // the adapter hears itself at any rate, answered or not
        }
        if (!HeardAtOurRate()) {
            extractor_ = RequestExtractor{};  // noise, and it breaks any frame begun
            return true;
        }
        extractor_.Feed(received);
        while (const auto request = extractor_.Next()) {
            Answer(*request);
        }
        return true;
    }

    // The bytes were just sent, so the line still has the rate they were sent at.
    bool HeardAtOurRate() const {
        if (!options_.baud) {
            return true;
        }
        const std::optional<unsigned> rate = LineRate(slaveFd_);
        if (options_.verbose && rate != options_.baud) {
            std::fprintf(stderr, "qh7421d-sim: bytes at %u baud, not %u: ignored\n", rate.value_or(0), *options_.baud);
        }
        return rate == options_.baud;
    }

    void Answer(const RequestFrame& request) {
        const Clock::time_point now = Clock::now();
        UpdateRegisters(now);
        const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
        std::vector<std::vector<std::uint8_t>> replies;
        for (std::vector<std::uint8_t>& reply : bus_.Replies(request)) {
            reply = ApplyAddressFaults(options_.addressFaults, request[0], sinceStart, std::move(reply));
            if (!reply.empty()) replies.push_back(std::move(reply));
        }
        const std::vector<Segment> segments = RepliesOnLine(replies, options_.stagger, shaper_);
        replyQueued_ = replyQueued_ || !segments.empty();
        if (options_.verbose) {
            std::string sent;
            for (const Segment& s : segments) {
                sent += Hex(s.bytes);
            }
            std::fprintf(stderr, "qh7421d-sim: request %s-> %s\n", Hex(request).c_str(),
                         replies.empty() ? "no answer" : segments.empty() ? "dropped" : sent.c_str());
        }
        schedule_.Enqueue(now, segments, request.size());
    }

    void UpdateRegisters(Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - started_).count();
        for (std::size_t sensor = 0; sensor < bus_.Size(); ++sensor) {
            const Readings readings = options_.fixed ? *options_.fixed : climates_[sensor].At(seconds);
            const auto values = RegisterValues(readings, options_.invalid);
            for (std::size_t i = 0; i < values.size(); ++i) {
                bus_.Sensor(sensor).SetRegister(i, values[i]);
            }
        }
    }

    void SendDue(Clock::time_point now) {
        const std::vector<std::uint8_t> due = schedule_.TakeDue(now);
        unsent_.insert(unsent_.end(), due.begin(), due.end());
        if (unsent_.size() > kMaxUnsent) {
            unsent_.erase(unsent_.begin(), unsent_.end() - kMaxUnsent);
        }
        if (unsent_.empty()) {
            return;
        }
        const std::int64_t writtenAt = stamps_ ? MonotonicNs() : 0;
        const ssize_t n = ::write(masterFd_, unsent_.data(), unsent_.size());
        if (n > 0) {
            unsent_.erase(unsent_.begin(), unsent_.begin() + n);
            if (unsent_.empty() && !schedule_.NextDue() && replyQueued_) {
                replyQueued_ = false;  // an echo alone is no reply
                Stamp(writtenAt);
            }
        }  // else the slave's queue is full: POLLOUT tells when to try again
    }

    bool OpenStamps() {
        stamps_.reset(std::fopen(options_.stamps.c_str(), "w"));
        return stamps_ != nullptr;
    }

    // On the clock all processes share.
    static std::int64_t MonotonicNs() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    }

    // The time is taken just before the write that sent the reply's last
    // byte (a stamp taken after it could come late if we are preempted in
    // between); it is written out afterwards so it never delays the reply.
    void Stamp(std::int64_t writtenAt) {
        if (!stamps_) {
            return;
        }
        std::fprintf(stamps_.get(), "%lld\n", static_cast<long long>(writtenAt));
        std::fflush(stamps_.get());  // readable while the simulator runs
    }

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    const SimOptions& options_;
    int stopFd_;
    int masterFd_;
    int slaveFd_;
    std::uint32_t seed_;
    SensorBus bus_;
    std::vector<DriftingClimate> climates_;
    ReplyShaper shaper_;
    LineSchedule schedule_;
    RequestExtractor extractor_;
    std::vector<std::uint8_t> unsent_;
    bool replyQueued_ = false;  // a reply went into the schedule since the last stamp
    std::unique_ptr<std::FILE, CloseFile> stamps_;
    Clock::time_point started_;
};

}  // namespace

int RunSimulator(const SimOptions& options, const PseudoTerminal& pty, const StopSignals& signals) {
    return Simulator(options, pty, signals.Fd()).Run();
}

}  // namespace qh::sim
