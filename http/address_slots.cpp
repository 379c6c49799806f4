/*
 * Counts the open connections of each client address under one mutex, where Take hands out a
 * Ticket that gives its slot back when destroyed or overwritten, so the AddressSlots must outlive
 * its tickets.
 */
#include "http/address_slots.h"

namespace qh {

AddressSlots::Ticket& AddressSlots::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The slot held so far goes back first, or its count would never drop.
        Give();
        slots_ = other.slots_;
        address_ = std::move(other.address_);
        other.slots_ = nullptr;
    }
    return *this;
}

void AddressSlots::Ticket::Give() {
    if (slots_) slots_->Give(address_);
    slots_ = nullptr;
}

AddressSlots::Ticket AddressSlots::Take(const std::string& address) {
    const std::lock_guard lock(mutex_);
    // Makes a zero entry for a new address; if perAddress_ is 0, it is erased again below.
    std::size_t& open = open_[address];
    if (open >= perAddress_) {
        if (open == 0) open_.erase(address);
        return {};
    }
    ++open;
    return {this, address};
}

std::size_t AddressSlots::Open(const std::string& address) const {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    return found == open_.end() ? 0 : found->second;
}

void AddressSlots::Give(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    if (found != open_.end() && --found->second == 0) open_.erase(found);
}

}  // namespace qh
