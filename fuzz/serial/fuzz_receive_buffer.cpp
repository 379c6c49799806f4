// The receive side of the serial control fed random bytes in random pieces,
// with random thresholds and random emptying (InBufferCount 0), taking
// (Input) and delivering of the queued receive event in between. A model of
// the buffer and the event queue is kept alongside; any disagreement aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "serial/receive_buffer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Due(const qh::ReceiveBuffer& buffer) {
    return buffer.Threshold() > 0 && buffer.Count() >= static_cast<std::size_t>(buffer.Threshold());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Mostly small limits so that overflow is reached often; sometimes the
    // control's own.
    const std::size_t limit = input.ConsumeBool() ? 64 * 1024 : input.ConsumeIntegralInRange<std::size_t>(1, 300);
    qh::ReceiveBuffer buffer(limit);

    std::vector<std::uint8_t> model;  // what the buffer must hold
    bool pending = false;             // a receive event is queued
    bool overflowReported = false;    // since the buffer was last emptied

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1: {  // a piece arrives from the port
            std::vector<std::uint8_t> piece;
            if (input.ConsumeBool()) {
                piece = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 2 * limit));
            } else {  // a long run, as at full line speed
                piece.assign(input.ConsumeIntegralInRange<std::size_t>(0, 3 * limit), input.ConsumeIntegral<std::uint8_t>());
            }
            const std::size_t room = limit - model.size();
            const bool drops = piece.size() > room;
            model.insert(model.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min(room, piece.size())));

            const qh::ReceiveBuffer::Arrival arrival = buffer.Append(piece);
            Check(buffer.Count() == model.size());
            if (arrival.raiseReceive) {
                Check(!pending);
                Check(Due(buffer));
                pending = true;
            } else {
                Check(pending || !Due(buffer));
            }
            Check(arrival.reportOverflow == (drops && !overflowReported));
            overflowReported = overflowReported || drops;
            break;
        }
        case 2: {  // a request arms or disarms the threshold
            const int threshold = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, 12)
                                                      : input.ConsumeIntegralInRange<int>(0, static_cast<int>(limit) + 2);
            const std::size_t before = buffer.Count();
            buffer.SetThreshold(threshold);
            Check(buffer.Threshold() == threshold && buffer.Count() == before);
            break;
        }
        case 3:  // InBufferCount = 0
            buffer.Clear();
            model.clear();
            overflowReported = false;
            break;
        case 4: {  // Input
            Check(buffer.TakeAll() == model);
            model.clear();
            overflowReported = false;
            break;
        }
        case 5:  // the event loop reaches the queued receive event
            if (pending) {
                const bool due = Due(buffer);
                Check(buffer.TakeReceiveDue() == due);
                pending = false;
            }
            break;
        }
        Check(buffer.Count() <= limit);
        Check(buffer.ReceivePending() == pending);
    }
    return 0;
}
