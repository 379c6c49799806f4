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

TEST(EndpointForPortEntry, LinkUrlEntryOrTheSystemsPort) {
    const struct {
        PortEntryFacts entry;
        Endpoint line;
    } cases[] = {
        {{}, SerialDevice{"/dev/ttyS2"}},                                     // nothing mapped
        {{true, false, ""}, SerialDevice{"/cfg/ports/COM3"}},                 // a device node or file
        {{true, true, "/dev/ttyUSB0"}, SerialDevice{"/cfg/ports/COM3"}},      // a link to an adapter
        {{false, true, "/dev/gone"}, SerialDevice{"/cfg/ports/COM3"}},        // dangling: still mapped, fails on open
        {{true, true, "tcp://10.0.0.5:4001"}, TcpServer{{"10.0.0.5", 4001}}}, // a line behind the network
        {{true, true, "rfc2217://[::1]:2217"}, Rfc2217Server{{"::1", 2217}}},
        {{true, true, "ports/tcp:"}, SerialDevice{"/cfg/ports/COM3"}},        // not a URL
        // The RS-485 mark beside the entry: its device opens in that mode.
        {{true, true, "/dev/ttyS1", {.rs485 = true}}, SerialDevice{"/cfg/ports/COM3", true}},
        {{false, true, "/dev/gone", {.rs485 = true}}, SerialDevice{"/cfg/ports/COM3", true}},
        {{true, true, "tcp://10.0.0.5:4001", {.rs485 = true}}, TcpServer{{"10.0.0.5", 4001}}},  // the server's to switch
        {{false, false, "", {.rs485 = true}}, SerialDevice{"/dev/ttyS2"}},                      // a mark alone marks nothing
        // The echo mark: the line echoes, behind a device server too, but never
        // a gateway's; it goes with the RS-485 mark or alone.
        {{true, true, "/dev/ttyUSB0", {.echo = true}}, SerialDevice{"/cfg/ports/COM3", false, true}},
        {{true, true, "/dev/ttyUSB0", {true, true}}, SerialDevice{"/cfg/ports/COM3", true, true}},
        {{true, true, "tcp://10.0.0.5:4001", {.echo = true}}, TcpServer{{"10.0.0.5", 4001}, true}},
        {{true, true, "rfc2217://[::1]:2217", {true, true}}, Rfc2217Server{{"::1", 2217}, true}},
        {{true, true, "modbus-tcp://10.0.0.9", {.echo = true}}, ModbusTcpServer{{"10.0.0.9", 502}}},
        {{false, false, "", {.echo = true}}, SerialDevice{"/dev/ttyS2"}},
    };
    for (const auto& c : cases) {
        const Result<Endpoint, UnusableLink> line = EndpointForPortEntry(3, "/cfg", c.entry);
        ASSERT_TRUE(line) << c.entry.linkText;
        EXPECT_EQ(*line, c.line) << c.entry.linkText;
    }
    EXPECT_EQ(PortEntryPath(12, "/home/u/.config/qh7421d"), "/home/u/.config/qh7421d/ports/COM12");
    EXPECT_EQ(PortRs485MarkPath(12, "/home/u/.config/qh7421d"), "/home/u/.config/qh7421d/ports/COM12.rs485");
    EXPECT_EQ(PortMarkPath(12, "/home/u/.config/qh7421d", PortMark::Echo), "/home/u/.config/qh7421d/ports/COM12.echo");
}

TEST(EndpointForPortEntry, ALinkNamingNoNetworkLineSaysWhy) {
    const Result<Endpoint, UnusableLink> line = EndpointForPortEntry(3, "/cfg", {true, true, "tcp://host"});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().text, "tcp://host");
    EXPECT_NE(line.error().why.find("the port is missing"), std::string::npos) << line.error().why;
}

}  // namespace
}  // namespace qh
