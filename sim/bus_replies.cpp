#include "sim/bus_replies.h"

#include <iterator>

#include "sim/line_collision.h"

namespace qh::sim {

std::vector<Segment> RepliesOnLine(std::span<const std::vector<std::uint8_t>> replies,
                                   std::optional<std::chrono::milliseconds> stagger, ReplyShaper& shaper) {
    if (replies.empty()) {
        return {};
    }
    if (!stagger || replies.size() == 1) {
        return shaper.Shape(CollideOnLine(replies));
    }
    std::vector<Segment> line;
    for (const std::vector<std::uint8_t>& reply : replies) {
        std::vector<Segment> turn = shaper.Shape(reply);
        if (turn.empty()) {
            continue;  // dropped: a silent sensor holds no turn, the next follows the last one heard
        }
        if (!line.empty()) {
            turn.front().delayBefore += *stagger;
        }
        line.insert(line.end(), std::make_move_iterator(turn.begin()), std::make_move_iterator(turn.end()));
    }
    return line;
}

}  // namespace qh::sim
