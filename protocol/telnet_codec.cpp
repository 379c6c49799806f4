#include "protocol/telnet_codec.h"

namespace qh {

using namespace telnet;

namespace {

// Subnegotiation of the COM-PORT option; IAC in the value doubled.
std::string ComPortCommand(std::uint8_t command, const std::string& value) {
    std::string out{char(kIac), char(kSb), char(kComPort), char(command)};
    out += TelnetCodec::Escape(value);
    out += {char(kIac), char(kSe)};
    return out;
}

std::string OneByte(std::uint8_t value) { return std::string(1, char(value)); }

bool WeDo(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead || option == kComPort; }
bool WeAccept(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

}  // namespace

TelnetCodec::TelnetCodec() : ours_{kComPort, kBinary}, theirs_{kBinary} {}

std::string TelnetCodec::Greeting() const {
    const char bytes[] = {char(kIac), char(kWill), char(kComPort), char(kIac), char(kWill), char(kBinary),
                          char(kIac), char(kDo), char(kBinary)};
    return std::string(bytes, sizeof bytes);
}

std::string TelnetCodec::SetBaudRate(std::uint32_t baud) {
    std::string value;
    for (int shift = 24; shift >= 0; shift -= 8) value.push_back(char((baud >> shift) & 0xFF));
    return ComPortCommand(kSetBaudRate, value);
}

std::string TelnetCodec::LineSettings(std::uint32_t baud) {
    return SetBaudRate(baud) + ComPortCommand(kSetDataSize, OneByte(8)) + ComPortCommand(kSetParity, OneByte(kParityNone)) +
           ComPortCommand(kSetStopSize, OneByte(kOneStopBit));
}

std::string TelnetCodec::Escape(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (const char c : data) {
        out.push_back(c);
        if (std::uint8_t(c) == kIac) out.push_back(c);
    }
    return out;
}

std::string TelnetCodec::Restart(std::uint32_t baud) {
    *this = TelnetCodec();
    return Greeting() + LineSettings(baud);
}

TelnetCodec::Taken TelnetCodec::Take(const std::string& wire) {
    std::string data = Feed(wire);
    return {std::move(data), TakeReplies()};
}

std::string TelnetCodec::Feed(const std::string& wire) {
    std::string data;
    for (const char c : wire) {
        const std::uint8_t b = std::uint8_t(c);
        switch (state_) {
        case State::Data:
            if (b == kIac) state_ = State::Iac;
            else data.push_back(c);
            break;
        case State::Iac:
            if (b == kIac) {
                data.push_back(c);
                state_ = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                command_ = b;
                state_ = State::Option;
            } else if (b == kSb) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data;  // NOP, GA and the like carry nothing for us
            }
            break;
        case State::Option:
            Negotiate(command_, b);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac) state_ = State::SubIac;
            else KeepSub(c);
            break;
        case State::SubIac:
            if (b == kSe) {
                EndSub();
                state_ = State::Data;
            } else {
                KeepSub(c);  // IAC IAC inside a value
                state_ = State::Sub;
            }
            break;
        }
    }
    return data;
}

std::string TelnetCodec::TakeReplies() {
    std::string replies;
    replies.swap(replies_);
    return replies;
}

// Answers only what changes an option's state, so negotiation cannot loop.
void TelnetCodec::Negotiate(std::uint8_t command, std::uint8_t option) {
    switch (command) {
    case kDo:
        if (!WeDo(option)) return Reply(kWont, option);
        if (ours_.insert(option).second) Reply(kWill, option);
        break;
    case kDont:
        if (ours_.erase(option) != 0) Reply(kWont, option);
        break;
    case kWill:
        if (!WeAccept(option)) return Reply(kDont, option);
        if (theirs_.insert(option).second) Reply(kDo, option);
        break;
    case kWont:
        if (theirs_.erase(option) != 0) Reply(kDont, option);
        break;
    default:
        break;
    }
}

void TelnetCodec::Reply(std::uint8_t command, std::uint8_t option) {
    replies_ += {char(kIac), char(command), char(option)};
}

// A server that never ends a subnegotiation (or a raw line taken for
// Telnet) must not grow it without end; only its start is ever read.
void TelnetCodec::KeepSub(char c) {
    if (sub_.size() < kLongestSub) sub_.push_back(c);
}

// The server's confirmation of a rate: COM-PORT, SET-BAUDRATE + 100, 4 bytes.
void TelnetCodec::EndSub() {
    if (sub_.size() == 6 && std::uint8_t(sub_[0]) == kComPort && std::uint8_t(sub_[1]) == kSetBaudRate + 100) {
        std::uint32_t baud = 0;
        for (int i = 2; i < 6; ++i) baud = (baud << 8) | std::uint8_t(sub_[i]);
        confirmedBaud_ = baud;
    }
}

}  // namespace qh
