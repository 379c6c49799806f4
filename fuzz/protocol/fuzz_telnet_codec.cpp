// What a Telnet / RFC 2217 server sends, as reads of any size: the data and
// the answers must not depend on where the reads were cut, and every answer
// is one whole negotiation command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/telnet_codec.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the sizes of the reads the rest arrives in.
    const unsigned seed = data[0];
    const std::string wire(reinterpret_cast<const char*>(data + 1), size - 1);

    qh::TelnetCodec whole;
    const std::string wholeData = whole.Feed(wire);
    const std::string wholeReplies = whole.TakeReplies();
    Check(wholeData.size() <= wire.size());
    Check(wholeReplies.size() % 3 == 0 && wholeReplies.size() <= wire.size());
    for (std::size_t i = 0; i < wholeReplies.size(); i += 3) {
        Check(std::uint8_t(wholeReplies[i]) == qh::telnet::kIac);
        const std::uint8_t command = std::uint8_t(wholeReplies[i + 1]);
        Check(command >= qh::telnet::kWill && command <= qh::telnet::kDont);
    }

    qh::TelnetCodec split;
    std::string splitData;
    std::string splitReplies;
    std::size_t at = 0;
    unsigned step = seed;
    while (at < wire.size()) {
        const std::size_t length = 1 + step % 7;
        splitData += split.Feed(wire.substr(at, length));
        splitReplies += split.TakeReplies();
        at += length;
        step = step * 5 + 3;
    }
    Check(splitData == wholeData);
    Check(splitReplies == wholeReplies);
    Check(split.ConfirmedBaud() == whole.ConfirmedBaud());
    return 0;
}
