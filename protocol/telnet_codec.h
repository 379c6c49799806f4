#pragma once
// The Telnet side of a line reached by RFC 2217 (Telnet COM-PORT-OPTION):
// data bytes with 0xFF doubled, option negotiation (binary both ways, the
// COM-PORT option offered by us), and the subnegotiations that set the
// remote port's rate and framing. Pure bytes in and out (a std::string
// holds them), no I/O. Modem
// lines (DTR, RTS) are never touched: device servers in front of a
// pseudo-terminal drop the connection when asked to.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace qh {

namespace telnet {
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
// COM-PORT-OPTION commands from the client; the server answers with +100.
inline constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4;
inline constexpr std::uint8_t kParityNone = 1, kOneStopBit = 1;
}  // namespace telnet

class TelnetCodec {
public:
    TelnetCodec();

    // What opens the session: WILL COM-PORT-OPTION, WILL and DO BINARY.
    std::string Greeting() const;
    // A new session on a new connection, as both roads open it: the codec
    // starts over, and gives the greeting and the settings of an 8N1 line
    // at `baud` to send.
    std::string Restart(std::uint32_t baud);
    // The settings of an 8N1 line at `baud`, as subnegotiations.
    static std::string LineSettings(std::uint32_t baud);
    static std::string SetBaudRate(std::uint32_t baud);
    // Data bytes as they go on the wire.
    static std::string Escape(const std::string& data);

    // Takes bytes from the wire (commands may be split anywhere) and gives
    // the data bytes among them; answers to the server's negotiation wait
    // in TakeReplies().
    std::string Feed(const std::string& wire);
    std::string TakeReplies();
    // Feed, with the answers it calls for.
    struct Taken {
        std::string data;
        std::string replies;  // to send back at once
    };
    Taken Take(const std::string& wire);
    // The rate the server last confirmed.
    std::optional<std::uint32_t> ConfirmedBaud() const { return confirmedBaud_; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void Negotiate(std::uint8_t command, std::uint8_t option);
    void Reply(std::uint8_t command, std::uint8_t option);
    void KeepSub(char c);
    void EndSub();

    static constexpr std::size_t kLongestSub = 64;  // longer than any we read

    State state_ = State::Data;
    std::uint8_t command_ = 0;
    std::string sub_;
    std::string replies_;
    std::set<std::uint8_t> ours_;    // options we do (or offered to)
    std::set<std::uint8_t> theirs_;  // options the server does (or was asked to)
    std::optional<std::uint32_t> confirmedBaud_;
};

}  // namespace qh
