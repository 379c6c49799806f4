#pragma once
// A request's head as its bytes arrive: where it ends and whether it stays
// within the listener's bounds, counted as it comes, so that a head without
// end is refused at its bound instead of held whole. Lines end at "\n"; the
// head ends at a line that is "\r\n" alone, where cpp-httplib ends it.

#include <cstddef>
#include <string_view>

namespace qh {

struct HeadLimits {
    std::size_t lines = 100;    // header lines after the request line (Apache's LimitRequestFields)
    std::size_t bytes = 32768;  // the whole head (nginx's 4 buffers of 8 KiB)
};

enum class HeadVerdict { NeedMore, Whole, TooManyLines, TooLarge };

class HeadScan {
public:
    explicit HeadScan(HeadLimits limits) : limits_(limits) {}
    // The bytes that came next. Whole at the blank line; the two refusals as
    // soon as a bound is passed; the verdict stays once given.
    [[nodiscard]] HeadVerdict Take(std::string_view more);
    // Bytes of the head taken so far (on Whole, the head itself).
    [[nodiscard]] std::size_t Length() const { return length_; }

private:
    HeadLimits limits_;
    HeadVerdict verdict_ = HeadVerdict::NeedMore;
    std::size_t length_ = 0;
    std::size_t lines_ = 0;       // lines ended so far, the request line too
    std::size_t lineLength_ = 0;  // bytes of the line under way
    bool lineIsCr_ = false;       // the line under way is "\r" alone so far
};

}  // namespace qh
