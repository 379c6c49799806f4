#pragma once
// A connection whose request head is still coming: its socket and how its
// bytes are read (plain or TLS), its address's slot, the bytes so far and
// the deadline of the whole head (TLS's handshake in it).

#include <chrono>
#include <memory>
#include <string>

#include "http/address_slots.h"
#include "http/channel.h"
#include "http/request_head.h"
#include "http/socket_io.h"

namespace qh {

struct PendingHead {
    OwnedSocket socket;
    std::unique_ptr<Channel> channel;  // ends before the socket closes
    AddressSlots::Ticket slot;
    HeadScan scan;
    std::string bytes;  // the head so far, and whatever came after it
    std::chrono::steady_clock::time_point deadline;
    // Kept alive after an answer and no byte of the next head yet: its
    // deadline is the idle one, and at the first byte the head's own
    // (`headTime` from then) when that is sooner; at the idle one it closes without a word.
    bool idle = false;
    std::chrono::milliseconds headTime{};
    AddressSlots::Ticket keptSlot;  // held once kept, for the rest of the connection
    std::size_t answered = 0;       // requests answered on the connection
};

enum class Arrival { Waiting, Whole, TooLarge, Late, Gone };

// Takes in what has arrived without waiting (the handshake carried on first):
// the head whole, refused at a bound (TooLarge), or the peer gone (or its
// handshake failed); Waiting for more.
[[nodiscard]] Arrival ReadArrived(PendingHead& head);

}  // namespace qh
