// Port names: COMn as a number, and where COMn leads given what the
// settings folder's ports/COMn entry is.
#include <gtest/gtest.h>

#include "protocol/port_names.h"

namespace qh {
namespace {

TEST(ComPortNumber, AnyCaseAndLeadingZeros) {
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {{"COM3", 3}, {"com004", 4}, {"Com255", 255}, {"COM999999", 999999}, {"COM", std::nullopt},
                 {"COM1000000", std::nullopt}, {"COM-1", std::nullopt}, {"/dev/ttyS0", std::nullopt}, {"COM 3", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ComPortNumber(c.text), c.number) << c.text;
}

TEST(DeviceForPortEntry, LinkUrlEntryOrTheSystemsPort) {
    const struct {
        PortEntryFacts entry;
        const char* device;
    } cases[] = {
        {{}, "/dev/ttyS2"},                                                // nothing mapped
        {{true, false, ""}, "/cfg/ports/COM3"},                            // a device node or file
        {{true, true, "/dev/ttyUSB0"}, "/cfg/ports/COM3"},                 // a link to an adapter
        {{false, true, "/dev/gone"}, "/cfg/ports/COM3"},                   // dangling: still mapped, fails on open
        {{true, true, "tcp://10.0.0.5:4001"}, "tcp://10.0.0.5:4001"},      // a line behind the network
        {{true, true, "rfc2217://[::1]:2217"}, "rfc2217://[::1]:2217"},
        {{true, true, "ports/tcp:"}, "/cfg/ports/COM3"},                   // not a URL
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceForPortEntry(3, "/cfg", c.entry), c.device) << c.entry.linkText;
    EXPECT_EQ(PortEntryPath(12, "/home/u/.config/qh7421d"), "/home/u/.config/qh7421d/ports/COM12");
}

}  // namespace
}  // namespace qh
