/*
 * Counts a head byte by byte, so where the pieces are cut does not change the verdict.
 */
#include "http/request_head.h"

namespace qh {

HeadVerdict HeadScan::Take(std::string_view more) {
    for (const char c : more) {
        if (verdict_ != HeadVerdict::NeedMore) break;
        ++length_;
        if (c != '\n') {
            lineIsCr_ = lineLength_ == 0 && c == '\r';
            ++lineLength_;
        } else if (lineIsCr_ && lineLength_ == 1) {
            verdict_ = HeadVerdict::Whole;
            break;
        } else {
            ++lines_;
            lineLength_ = 0;
            lineIsCr_ = false;
            // The request line is not a header line.
            if (lines_ > limits_.lines + 1) verdict_ = HeadVerdict::TooManyLines;
        }
        // A blank line ending exactly on the last allowed byte has already left the loop as Whole.
        if (verdict_ == HeadVerdict::NeedMore && length_ >= limits_.bytes) verdict_ = HeadVerdict::TooLarge;
    }
    return verdict_;
}

}  // namespace qh
