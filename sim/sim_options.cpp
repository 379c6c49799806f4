#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qh::sim {

namespace {

constexpr std::chrono::milliseconds kDefaultGap{20};
// Longer holds and turns would only pile up bytes that no tool waits for.
constexpr long long kLongestHoldMs = 60'000;

// A whole number from min to max, all characters used.
template <typename T>
std::optional<T> ParseWhole(std::string_view text, long long min, long long max) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

// "1,5,9": distinct addresses, each from 0 to the highest assignable one.
std::optional<std::vector<std::uint8_t>> AddressList(std::string_view text) {
    std::vector<std::uint8_t> addresses;
    while (true) {
        const std::size_t comma = text.find(',');
        const auto address = ParseWhole<std::uint8_t>(text.substr(0, comma), 0, kHighestAssignableAddress);
        if (!address || std::ranges::find(addresses, *address) != addresses.end()) {
            return std::nullopt;  // two sensors at one address would never be told apart
        }
        addresses.push_back(*address);
        if (comma == std::string_view::npos) {
            return addresses;
        }
        text.remove_prefix(comma + 1);
    }
}

// A decimal number such as 25.3 or -2.00, as hundredths within the register range.
std::optional<int> ParseHundredths(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    const double hundredths = std::round(value * 100);
    if (hundredths < kLowestHundredths || hundredths > kHighestHundredths) {
        return std::nullopt;
    }
    return static_cast<int>(hundredths);
}

class Parser {
public:
    explicit Parser(std::span<const std::string_view> args) : args_(args) {}

    ParsedOptions Run() {
        bool gapGiven = false;
        while (at_ < args_.size() && error_.empty()) {
            const std::string_view name = args_[at_++];
            if (name == "--help" || name == "-h") {
                result_.help = true;
            } else if (name == "--verbose" || name == "-v") {
                result_.verbose = true;
            } else if (name == "--wire") {
                result_.wire = true;
            } else if (name == "--echo") {
                result_.echo = true;
            } else if (name == "--fixed") {
                Fixed();
            } else if (name == "--address") {
                Set(name, result_.addresses, AddressList(Value(name)));
            } else if (name == "--baud") {
                unsigned baud = 0;
                Set(name, baud, ParseWhole<unsigned>(Value(name), 1, 4'000'000));
                result_.baud = baud;
            } else if (name == "--link") {
                result_.link = std::string(Value(name));
                Require(name, !result_.link.empty());
            } else if (name == "--stamps") {
                result_.stamps = std::string(Value(name));
                Require(name, !result_.stamps.empty());
            } else if (name == "--temp") {
                Set(name, Fixed().temperature, ParseHundredths(Value(name)));
            } else if (name == "--hum") {
                Set(name, Fixed().humidity, ParseHundredths(Value(name)));
            } else if (name == "--invalid") {
                std::size_t reg = 0;
                Set(name, reg, ParseWhole<std::size_t>(Value(name), 0, kRegisterCount - 1));
                result_.invalid[reg] = true;
            } else if (name == "--pace") {
                Set(name, result_.paceBaud, ParseWhole<unsigned>(Value(name), 1, 4'000'000));
            } else if (name == "--drop") {
                Set(name, result_.faults.dropEvery, ParseWhole<unsigned>(Value(name), 1, kMaxCount));
            } else if (name == "--bad-crc") {
                Set(name, result_.faults.badCrcEvery, ParseWhole<unsigned>(Value(name), 1, kMaxCount));
            } else if (name == "--silent" || name == "--corrupt") {
                const auto kind = name == "--silent" ? AddressFault::Kind::Silent : AddressFault::Kind::BadCrc;
                AddressFault fault;
                Set(name, fault, ParseAddressFault(Value(name), kind));
                if (error_.empty()) result_.addressFaults.push_back(fault);
            } else if (name == "--pieces") {
                Set(name, result_.faults.pieces, ParseWhole<unsigned>(Value(name), 1, 255));
            } else if (name == "--gap") {
                Set(name, result_.faults.gap, Milliseconds(Value(name)));
                gapGiven = true;
            } else if (name == "--noise") {
                Set(name, result_.faults.noiseBytes, ParseWhole<unsigned>(Value(name), 1, 4096));
            } else if (name == "--noise-before") {
                Set(name, result_.faults.strayBytesBefore, ParseWhole<unsigned>(Value(name), 1, 4096));
            } else if (name == "--latency") {
                Set(name, result_.latency, Milliseconds(Value(name), kLongestHoldMs));
            } else if (name == "--stagger") {
                std::chrono::milliseconds apart{0};
                Set(name, apart, Milliseconds(Value(name), kLongestHoldMs));
                result_.stagger = apart;
            } else if (name == "--exit-after") {
                std::chrono::milliseconds after{0};
                Set(name, after, Milliseconds(Value(name)));
                result_.exitAfter = after;
            } else if (name == "--seed") {
                std::uint32_t seed = 0;
                Set(name, seed, ParseWhole<std::uint32_t>(Value(name), 0, std::numeric_limits<std::uint32_t>::max()));
                result_.seed = seed;
            } else {
                error_ = "unknown option " + std::string(name);
            }
        }
        if (error_.empty() && result_.wire && result_.paceBaud == 0) {
            error_ = "--wire needs --pace";
        }
        if (error_.empty() && !gapGiven && result_.faults.pieces > 1) {
            result_.faults.gap = kDefaultGap;
        }
        return {result_, error_};
    }

private:
    static constexpr long long kMaxCount = 1'000'000;

    Readings& Fixed() {
        if (!result_.fixed) {
            result_.fixed = kFixedReadings;
        }
        return *result_.fixed;
    }

    std::string_view Value(std::string_view name) {
        if (at_ >= args_.size()) {
            error_ = std::string(name) + " needs a value";
            return {};
        }
        return args_[at_++];
    }

    static std::optional<std::chrono::milliseconds> Milliseconds(std::string_view text, long long max = 86'400'000) {
        const auto ms = ParseWhole<long long>(text, 0, max);
        if (!ms) {
            return std::nullopt;
        }
        return std::chrono::milliseconds(*ms);
    }

    template <typename T, typename U>
    void Set(std::string_view name, T& target, const std::optional<U>& value) {
        if (!error_.empty()) {
            return;  // the value was missing: that error stands
        }
        if (!value) {
            error_ = "bad value for " + std::string(name) + ": " + std::string(args_[at_ - 1]);
            return;
        }
        target = *value;
    }

    void Require(std::string_view name, bool ok) {
        if (error_.empty() && !ok) {
            error_ = "bad value for " + std::string(name);
        }
    }

    std::span<const std::string_view> args_;
    std::size_t at_ = 0;
    SimOptions result_;
    std::string error_;
};

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> args) { return Parser(args).Run(); }

std::string HelpText(std::string_view program) {
    std::string text = "Usage: " + std::string(program) + " [options]\n";
    text += R"(A simulated QH7421D temperature and humidity sensor on a pseudo-terminal.
Prints the pseudo-terminal's device path as the first line on stdout and
answers until SIGINT or SIGTERM.

  --address LIST   bus address, 0 to 249 (default 1); a list such as 1,5,9
                   puts one sensor at each address (each once) on the
                   line, each with its own readings
  --stagger MS     when several sensors answer the read-address request,
                   they take turns instead of colliding: each reply whole,
                   in the order of --address, the next MS milliseconds
                   (0 to 60000) after the one before ends
  --baud RATE      answer only while the line is set to RATE, as read from
                   the settings that the program which opened the
                   pseudo-terminal gave it; at any other rate the sensors
                   hear noise and stay silent (default: any rate)
  --link PATH      place a symbolic link to the pseudo-terminal at PATH
                   (e.g. build/ports/COM1); parent folders are created; an
                   existing entry there, a link too, is refused and left as
                   it is; the link is removed on exit
  --fixed          fixed readings 25.30 C and 45.00 % instead of a slow drift
  --temp X         fixed temperature X (e.g. -2.00); implies --fixed
  --hum Y          fixed humidity Y; implies --fixed
                   (X and Y from -455.35 to 200.00, the range of a register)
  --invalid REG    register REG (0 temperature, 1 humidity) reads 65535;
                   may be given twice
  --pace BAUD      send replies at the speed of BAUD (10 bits per byte)
  --wire           with --pace: answer a request only after its own time on
                   the line and the silence of 3.5 characters that ends it,
                   and take it as sent no sooner than 3.5 characters after
                   the last reply, as a line at BAUD carries them
  --echo           send back every byte the tool sends, at once (at BAUD
                   with --pace), ahead of the reply, as a 2-wire RS-485
                   adapter without echo suppression does; also for requests
                   no sensor answers and at a rate --baud does not hear
  --latency MS     hold every byte sent (echo and replies) for MS
                   milliseconds, 0 to 60000, before it goes out, as a USB
                   adapter's latency timer does (16 on FTDI's; default 0)
  --drop N         drop every N-th reply (no answer)
  --bad-crc N      corrupt the CRC of every N-th reply
  --silent ADDR[@FROM[-TO]]
                   the sensor at ADDR gives no answer from FROM ms after
                   the start (default 0) until TO ms (default: the end);
                   the others answer as before; may be given again
  --corrupt ADDR[@FROM[-TO]]
                   the same, but the sensor answers with a wrong CRC
  --pieces N       send each reply in N pieces ...
  --gap MS         ... with MS milliseconds between them (default 20)
  --noise N        send N random bytes right after each reply that is sent
  --noise-before N
                   send N stray bytes (such as 00 and FF) right before each
                   reply that is sent, as a transceiver switching direction
                   or a line without bias resistors gives
  --exit-after MS  stop by itself after MS milliseconds
  --seed N         seed of the drift, the noise and the stray bytes
                   (default: a new one each run)
  --stamps PATH    write one line per reply to PATH: the CLOCK_MONOTONIC time
                   in nanoseconds taken just before its last byte was written
                   to the pseudo-terminal (for latency measurements)
  --verbose, -v    one line on stderr per request and reply
  --help, -h       this text

Answers: measurement query (function 3, registers 0 and 1; exception 02 or 03
otherwise, exception 01 for other functions), the read-address request
FA 25 02 00 00 01 99 FE (any address) and the change-address request
addr 06 0B 00 00 new (new address 0 to 249, exception 03 otherwise).
Frames with a wrong CRC or for another address get no answer. The faults are
counted over all replies in the order drop, bad CRC, pieces, noise (before
and after the reply).

Several sensors all answer the read-address request, at once, as on a real
bus (unless --stagger is given). Their replies collide and the line carries
what a receiver would read: the sensors start 3 bit times apart, a 0 on the
line wins over a 1, and bytes whose stop bit is lost arrive as 00. What
arrives is garbled and shorter than one reply, so it never passes as a
reply; a tool then has to ask the addresses one by one. An address change
applies to the sensor addressed only. For the faults, what the line carries
after one request counts as one reply, collided or not; with --stagger, each
turn counts as a reply.
)";
    return text;
}

}  // namespace qh::sim
