// Lines as the user names them: COMn, a device path or a network line; what
// is taken, how it is shown, what is refused and why.
#include <gtest/gtest.h>

#include "protocol/endpoint.h"

namespace qh {
namespace {

struct Taken {
    const char* text;
    Endpoint line;
    const char* shown;
};

TEST(ParseNetworkLine, TakesHostsAndPortsInEveryForm) {
    const Taken cases[] = {
        {"tcp://127.0.0.1:2000", TcpServer{{"127.0.0.1", 2000}}, "tcp://127.0.0.1:2000"},
        {"tcp://gateway.site-a.lan:4001", TcpServer{{"gateway.site-a.lan", 4001}}, "tcp://gateway.site-a.lan:4001"},
        {"TCP://localhost:1", TcpServer{{"localhost", 1}}, "tcp://localhost:1"},
        {"rfc2217://[::1]:65535", Rfc2217Server{{"::1", 65535}}, "rfc2217://[::1]:65535"},
        {"rfc2217://[fe80::1:2]:7000", Rfc2217Server{{"fe80::1:2", 7000}}, "rfc2217://[fe80::1:2]:7000"},
        {"tcp://[fe80::1%eth0]:2000", TcpServer{{"fe80::1%eth0", 2000}}, "tcp://[fe80::1%eth0]:2000"},
        {"tcp://[::ffff:10.0.0.7]:2000", TcpServer{{"::ffff:10.0.0.7", 2000}}, "tcp://[::ffff:10.0.0.7]:2000"},
        // A Modbus TCP gateway: the protocol's port unless one is given.
        {"modbus-tcp://10.0.0.9", ModbusTcpServer{{"10.0.0.9", 502}}, "modbus-tcp://10.0.0.9:502"},
        {"Modbus-TCP://gw.lan:1502", ModbusTcpServer{{"gw.lan", 1502}}, "modbus-tcp://gw.lan:1502"},
        {"modbus-tcp://[::1]", ModbusTcpServer{{"::1", 502}}, "modbus-tcp://[::1]:502"},
    };
    for (const Taken& c : cases) {
        const Result<Endpoint, std::string> line = ParseNetworkLine(c.text);
        ASSERT_TRUE(line) << c.text << ": " << line.error();
        EXPECT_EQ(*line, c.line) << c.text;
        EXPECT_TRUE(IsRemote(*line)) << c.text;
        EXPECT_EQ(EndpointText(*line), c.shown) << c.text;
        // What is shown reads back as the same line.
        const Result<Endpoint, std::string> again = ParseNetworkLine(EndpointText(*line));
        ASSERT_TRUE(again) << c.shown;
        EXPECT_EQ(*again, *line) << c.shown;
    }
}

struct Refused {
    const char* text;
    const char* why;  // part of the message
};

TEST(ParseNetworkLine, RefusesAnythingElseSayingWhy) {
    const Refused cases[] = {
        {"tcp://user:secret@host:2000", "no user name or password"},
        {"tcp://user@host:2000", "no user name or password"},
        {"tcp://host:2000/COM1", "nothing may follow the port"},
        {"tcp://host:2000?x=1", "nothing may follow the port"},
        {"tcp://host", "the port is missing"},
        {"rfc2217://host", "the port is missing"},
        {"modbus-tcp://host:", "from 1 to 65535"},
        {"modbus-tcp://[::1]:", "from 1 to 65535"},
        {"modbus-tcp://[::1]x", "[ADDRESS]:PORT"},
        {"modbus-tcp://host/1", "nothing may follow the port"},
        {"tcp://host:", "from 1 to 65535"},
        {"tcp://host:0", "from 1 to 65535"},
        {"tcp://host:65536", "from 1 to 65535"},
        {"tcp://host:20a0", "from 1 to 65535"},
        {"tcp://host:+20", "from 1 to 65535"},
        {"tcp://:2000", "no host name or address"},
        {"tcp://$(reboot):2000", "no host name or address"},
        {"tcp://a b:2000", "no host name or address"},
        {"tcp://-host:2000", "no host name or address"},
        {"tcp://::1:2000", "IPv6 address goes in brackets"},
        {"tcp://[::1]2000", "written [ADDRESS]:PORT"},
        {"tcp://[host]:2000", "no IPv6 address"},
        {"tcp://[10.0.0.7]:2000", "no IPv6 address"},
        {"tcp://[1::2::3]:2000", "no IPv6 address"},
        {"tcp://[1:2:3:4:5:6:7:8:9]:2000", "no IPv6 address"},
        {"tcp://[fe80::1%]:2000", "no IPv6 address"},
        {"tcp://[fe80::1%a b]:2000", "no IPv6 address"},
        {"telnet://host:23", "only tcp://, rfc2217:// and modbus-tcp://"},
        {"ssh://host:22", "only tcp://, rfc2217:// and modbus-tcp://"},
        {"rfc221\x17://[::1]:2000", "only tcp://, rfc2217:// and modbus-tcp://"},  // a control byte is no digit in any case
        {"tcp\x10://h:1", "only tcp://, rfc2217:// and modbus-tcp://"},
    };
    for (const Refused& c : cases) {
        const Result<Endpoint, std::string> line = ParseNetworkLine(c.text);
        ASSERT_FALSE(line) << c.text;
        EXPECT_NE(line.error().find(c.why), std::string::npos) << c.text << ": " << line.error();
        EXPECT_NE(line.error().find("tcp://HOST:PORT"), std::string::npos) << c.text;
    }
}

TEST(HasUrlScheme, OnlySchemeNamesLookLikeUrls) {
    for (const char* url : {"tcp://h:1", "ftp://h", "TCP://H:1", "x+y.z-1://h", "a://"})
        EXPECT_TRUE(HasUrlScheme(url)) << url;
    for (const char* path : {"/dev/ttyUSB0", "COM3", "ports/COM1", "./tcp:/x", "dir/a://b", "", "tcp", "tcp:/h",
                             "://h", "1tcp://h", "-a://h", "t_p://h", "tcp ://h"})
        EXPECT_FALSE(HasUrlScheme(path)) << path;
    EXPECT_FALSE(HasUrlScheme("\xc3\xa9://h"));  // letters are ASCII ones
}

TEST(ParsePortName, ComPortsLinesAndPathsEachBecomeTheirKind) {
    const struct {
        const char* text;
        PortName name;
    } cases[] = {
        {"COM3", ComPort{3}},
        {"com255", ComPort{255}},
        {"COM001", ComPort{1}},
        {"/dev/ttyUSB0", Endpoint(SerialDevice{"/dev/ttyUSB0"})},
        {"ports/COM1", Endpoint(SerialDevice{"ports/COM1"})},
        {"tcp://10.0.0.5:4001", Endpoint(TcpServer{{"10.0.0.5", 4001}})},
        {"RFC2217://[::1]:2217", Endpoint(Rfc2217Server{{"::1", 2217}})},
    };
    for (const auto& c : cases) {
        const Result<PortName, std::string> name = ParsePortName(c.text);
        ASSERT_TRUE(name) << c.text << ": " << name.error();
        EXPECT_EQ(*name, c.name) << c.text;
    }
    EXPECT_FALSE(IsRemote(SerialDevice{"/dev/ttyS0"}));
}

TEST(ParsePortName, RefusesWhatNamesNoPortSayingWhy) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "must be COM1 to COM255 or a device path (got \"\")"},
        {"COM0", "COMn must be COM1 to COM255 (got \"COM0\")"},
        {"COM256", "COMn must be COM1 to COM255 (got \"COM256\")"},
        {"tcp://host", "tcp://host: the port is missing (the form is tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT])"},
    };
    for (const auto& c : cases) {
        const Result<PortName, std::string> name = ParsePortName(c.text);
        ASSERT_FALSE(name) << c.text;
        EXPECT_EQ(name.error(), c.message) << c.text;
    }
}

// The window takes the echo off a line that carries one; the flag counts in
// the comparison, so a line made without it does not pass for one with it.
TEST(LineEchoes, OnEveryLineThatCanCarryOneAndInTheLinesComparison) {
    const struct {
        Endpoint line;
        bool echoes;
    } cases[] = {
        {SerialDevice{"/dev/ttyUSB0"}, false},
        {SerialDevice{"/dev/ttyUSB0", false, true}, true},
        {TcpServer{{"h", 4001}, true}, true},
        {Rfc2217Server{{"h", 2217}, true}, true},
        {Rfc2217Server{{"h", 2217}}, false},
        {ModbusTcpServer{{"h", 502}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(LineEchoes(c.line), c.echoes) << EndpointText(c.line);
    EXPECT_NE(Endpoint(TcpServer{{"h", 4001}, true}), Endpoint(TcpServer{{"h", 4001}}));
    EXPECT_NE(Endpoint(SerialDevice{"/dev/ttyUSB0", false, true}), Endpoint(SerialDevice{"/dev/ttyUSB0"}));
}

}  // namespace
}  // namespace qh
