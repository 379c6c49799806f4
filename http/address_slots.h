#pragma once
// Connections open at once from each client address, bounded: one address
// cannot take every worker of the listener. A slot is held by its Ticket for
// as long as the connection lasts.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace qh {

class AddressSlots {
public:
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept : slots_(other.slots_), address_(std::move(other.address_)) { other.slots_ = nullptr; }
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { Give(); }
        [[nodiscard]] bool Held() const { return slots_ != nullptr; }

    private:
        friend class AddressSlots;
        Ticket(AddressSlots* slots, std::string address) : slots_(slots), address_(std::move(address)) {}
        void Give();
        AddressSlots* slots_ = nullptr;
        std::string address_;
    };

    explicit AddressSlots(std::size_t perAddress) : perAddress_(perAddress) {}
    // A slot for `address`; a ticket that holds none when it has them all.
    [[nodiscard]] Ticket Take(const std::string& address);
    [[nodiscard]] std::size_t Open(const std::string& address) const;

private:
    void Give(const std::string& address);

    std::size_t perAddress_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t, std::less<>> open_;  // only addresses with a connection
};

}  // namespace qh
