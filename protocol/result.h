#pragma once
// The one way a room reports a failure: a value or a Failure (or, where
// clearly better, an error in the room's own terms), which the caller must
// look at. (Neither std::expected, C++23 and beyond clang 14, nor
// tl::expected, not packaged for Debian 12, is at hand.) Here, below every
// room, so that each can report in the same terms.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qh {

// What went wrong, in the terms the programs' callers tell apart; cli/ alone
// turns a kind into an exit code.
enum class FailureKind : std::uint8_t {
    Usage,       // asked for in a way it cannot be done
    Line,        // the line failed, or cannot be opened
    NoReply,     // the device gave no sound answer
    Output,      // a file or stream took no more
    NoData,      // nothing to show (a chart without a reading)
    NoneFound,   // a search of the line found no device
    Broker,      // the MQTT broker cannot be reached, or refused
    BrokerAuth,  // the MQTT broker refused the credentials
};
struct Failure {
    FailureKind kind = FailureKind::Usage;
    std::string text;
};

// The error side of a Result, and nothing else: `return Failed{failure};`.

template <class E>
struct Failed {
    E error;
};
template <class E>
Failed(E) -> Failed<E>;

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    Result(Failed<F> failed) : state_(std::in_place_index<1>, std::move(failed.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
    Result(Failed<F> failed) : error_(std::move(failed.error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const { return error_; }

private:
    E error_{};
    bool ok_ = true;
};

}  // namespace qh
