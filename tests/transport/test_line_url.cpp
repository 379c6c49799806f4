// Names of network lines: what is taken, how it is shown, what is refused and why.
#include <gtest/gtest.h>

#include "transport/line_url.h"

namespace qh {
namespace {

struct Taken {
    const char* text;
    LineUrl::Kind kind;
    const char* host;
    quint16 port;
    const char* shown;
};

TEST(LineUrl, TakesHostsAndPortsInEveryForm) {
    const Taken cases[] = {
        {"tcp://127.0.0.1:2000", LineUrl::Kind::Tcp, "127.0.0.1", 2000, "tcp://127.0.0.1:2000"},
        {"tcp://gateway.site-a.lan:4001", LineUrl::Kind::Tcp, "gateway.site-a.lan", 4001, "tcp://gateway.site-a.lan:4001"},
        {"TCP://localhost:1", LineUrl::Kind::Tcp, "localhost", 1, "tcp://localhost:1"},
        {"rfc2217://[::1]:65535", LineUrl::Kind::Rfc2217, "::1", 65535, "rfc2217://[::1]:65535"},
        {"rfc2217://[fe80::1:2]:7000", LineUrl::Kind::Rfc2217, "fe80::1:2", 7000, "rfc2217://[fe80::1:2]:7000"},
        {"tcp://[fe80::1%eth0]:2000", LineUrl::Kind::Tcp, "fe80::1%eth0", 2000, "tcp://[fe80::1%eth0]:2000"},
        {"tcp://[::ffff:10.0.0.7]:2000", LineUrl::Kind::Tcp, "::ffff:10.0.0.7", 2000, "tcp://[::ffff:10.0.0.7]:2000"},
    };
    for (const Taken& c : cases) {
        const Result<LineUrl, QString> url = ParseLineUrl(QString::fromLatin1(c.text));
        ASSERT_TRUE(url) << c.text << ": " << url.error().toStdString();
        EXPECT_EQ(url->kind, c.kind) << c.text;
        EXPECT_EQ(url->host.toStdString(), c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->Text().toStdString(), c.shown) << c.text;
    }
}

struct Refused {
    const char* text;
    const char* why;  // part of the message
};

TEST(LineUrl, RefusesAnythingElseSayingWhy) {
    const Refused cases[] = {
        {"tcp://user:secret@host:2000", "no user name or password"},
        {"tcp://user@host:2000", "no user name or password"},
        {"tcp://host:2000/COM1", "nothing may follow the port"},
        {"tcp://host:2000?x=1", "nothing may follow the port"},
        {"tcp://host", "the port is missing"},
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
        {"telnet://host:23", "only tcp:// and rfc2217://"},
        {"ssh://host:22", "only tcp:// and rfc2217://"},
        {"rfc221\x17://[::1]:2000", "only tcp:// and rfc2217://"},  // a control byte is no digit in any case
        {"tcp\x10://h:1", "only tcp:// and rfc2217://"},
    };
    for (const Refused& c : cases) {
        const Result<LineUrl, QString> url = ParseLineUrl(QString::fromLatin1(c.text));
        ASSERT_FALSE(url) << c.text;
        const QString& error = url.error();
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << c.text << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("tcp://HOST:PORT"))) << c.text;
    }
}

TEST(LineUrl, OnlySchemeNamesLookLikeUrls) {
    for (const char* url : {"tcp://h:1", "ftp://h", "TCP://H:1", "x+y.z-1://h", "a://"})
        EXPECT_TRUE(LooksLikeUrl(QString::fromLatin1(url))) << url;
    for (const char* path : {"/dev/ttyUSB0", "COM3", "ports/COM1", "./tcp:/x", "dir/a://b", "", "tcp", "tcp:/h",
                             "://h", "1tcp://h", "-a://h", "t_p://h", "tcp ://h"})
        EXPECT_FALSE(LooksLikeUrl(QString::fromLatin1(path))) << path;
    EXPECT_FALSE(LooksLikeUrl(QString::fromUtf8("\xc3\xa9://h")));  // letters are ASCII ones
}

}  // namespace
}  // namespace qh
