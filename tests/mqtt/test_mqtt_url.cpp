// Broker URLs: what is accepted, what each part becomes, and what is refused.
#include <gtest/gtest.h>

#include "mqtt/mqtt_url.h"

namespace qh {
namespace {

struct GoodUrl {
    const char* text;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
    const char* brokerName;
};

const GoodUrl kGood[] = {
    {"mqtt://broker.local/greenhouse", false, "", "broker.local", 1883, "greenhouse", "broker.local:1883"},
    {"mqtt://127.0.0.1:1884/a/b/c", false, "", "127.0.0.1", 1884, "a/b/c", "127.0.0.1:1884"},
    {"mqtts://broker.local/x", true, "", "broker.local", 8883, "x", "broker.local:8883"},
    {"mqtts://gw@broker.local:9000/x", true, "gw", "broker.local", 9000, "x", "broker.local:9000"},
    {"mqtt://gw%40site@h/p", false, "gw@site", "h", 1883, "p", "h:1883"},
    {"mqtt://[::1]:1883/p", false, "", "::1", 1883, "p", "[::1]:1883"},
    {"mqtt://h", false, "", "h", 1883, "qh7421d", "h:1883"},             // prefix defaults
    {"mqtt://h/", false, "", "h", 1883, "qh7421d", "h:1883"},
    {"mqtt://h/room/", false, "", "h", 1883, "room", "h:1883"},          // one trailing '/' dropped
    {"mqtt://h/%E6%B8%A9%E5%AE%A4", false, "", "h", 1883, "温室", "h:1883"},
    {"  mqtt://h/p  ", false, "", "h", 1883, "p", "h:1883"},
    {"mqtt://h:65535/p", false, "", "h", 65535, "p", "h:65535"},
};

TEST(MqttUrl, AcceptsAndSplits)
{
    for (const GoodUrl& c : kGood) {
        SCOPED_TRACE(c.text);
        const auto url = ParseMqttUrl(QString::fromUtf8(c.text));
        ASSERT_TRUE(url) << url.error().text;
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->user, QString::fromUtf8(c.user));
        EXPECT_EQ(url->host, QString::fromUtf8(c.host));
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->prefix, QString::fromUtf8(c.prefix));
        EXPECT_EQ(BrokerName(*url), QString::fromUtf8(c.brokerName));
    }
}

struct BadUrl {
    const char* text;
    const char* errorPart;  // the message names the fault
};

const BadUrl kBad[] = {
    {"", "malformed"},
    {"   ", "malformed"},
    {"broker.local", "mqtt://"},
    {"http://h/p", "mqtt://"},
    {"tcp://h/p", "mqtt://"},
    {"mqtt:///p", "no host"},
    {"mqtt://:1883/p", "no host"},
    {"mqtt://h:0/p", "1 to 65535"},
    {"mqtt://h:65536/p", "malformed"},
    {"mqtt://h:abc/p", "malformed"},
    {"mqtt://h:-1/p", "malformed"},
    {"mqtt://user:secret@h/p", "password"},
    {"mqtt://user:@h/p", "password"},
    {"mqtt://h/p?x=1", "query"},
    {"mqtt://h/p#frag", "query"},
    {"mqtt://h/a/+/b", "wildcards"},
    {"mqtt://h/a/%23", "wildcards"},
    {"mqtt://h/a//b", "empty levels"},
    {"mqtt://h//a", "empty levels"},
    {"mqtt://h/%24SYS", "'$'"},
    {"mqtt://h/a%00b", "NUL"},
    {"mqtt://h/a%07b", "control characters"},
    {"mqtt://h/a%C2%85b", "control characters"},
    {"mqtt://h/a\xf3\xbf\xbf\xbf" "b", "noncharacters"},  // U+FFFFF as it is (QUrl keeps it encoded when escaped)
    {"mqtt://h/a\xef\xbf\xbe" "b", "noncharacters"},
    {"mqtt://h h/p", "malformed"},
};

TEST(MqttUrl, RefusesWithReason)
{
    for (const BadUrl& c : kBad) {
        SCOPED_TRACE(c.text);
        const auto url = ParseMqttUrl(QString::fromUtf8(c.text));
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error().kind, FailureKind::Usage);
        EXPECT_NE(url.error().text.find(c.errorPart), std::string::npos) << url.error().text;
    }
}

TEST(MqttUrl, RefusalNeverRepeatsThePassword)
{
    const auto url = ParseMqttUrl(QStringLiteral("mqtt://gw:hunter2@h/p"));
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().text.find("hunter2"), std::string::npos) << url.error().text;
}

}  // namespace
}  // namespace qh
