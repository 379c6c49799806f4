// What the listener reads of a request and of its configuration: the
// Accept-Language header, the path and the address to listen on.
#include <gtest/gtest.h>

#include "http/accept_language.h"
#include "http/listen_address.h"
#include "http/route.h"

namespace qh {
namespace {

TEST(AcceptLanguage, ChineseOnlyWhenAZhRangeIsPreferredToEnglish) {
    struct Case {
        const char* header;
        PageLanguage expected;
    };
    constexpr PageLanguage en = PageLanguage::English;
    constexpr PageLanguage zh = PageLanguage::Chinese;
    const Case cases[] = {
        {"", en},
        {"zh-CN,zh;q=0.9,en;q=0.8", zh},             // Chrome on a Chinese system
        {"zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3", zh},  // Firefox
        {"en-US,en;q=0.9,zh-CN;q=0.8", en},
        {"zh-TW", zh},
        {"ZH-hant-TW;Q=0.5", zh},                      // case does not matter
        {"zh;q=0.5, en;q=0.8", en},                    // q-values, not order
        {"en;q=0.5, zh;q=0.8", zh},
        {"zh, en", zh},                                // a tie: the first listed
        {"en, zh", en},
        {"fr-FR, zh;q=0.7", zh},                       // English not listed at all
        {"fr-FR, *;q=0.8, zh;q=0.7", en},              // "*" is English's
        {"*, zh;q=0.9", en},
        {"zh;q=0", en},                                // "not acceptable"
        {"zht, zhx-CN", en},                           // other languages that start with zh
        {"zh;q=2", en},                                // malformed q: the entry counts for nothing
        {"zh;q=0.5000", en},
        {"zh;q=.5", en},
        {"zh;q=0.75;level=1, en;q=0.7", zh},
        {"  zh-CN  ;  q=0.9  ,en;q=0.1", zh},
        {",,,;;;q=,", en},
        {"en;q=0.001, zh;q=0.002", zh},
    };
    for (const Case& c : cases) EXPECT_EQ(PageLanguageFor(c.header), c.expected) << c.header;
    EXPECT_EQ(PageLanguageTag(PageLanguage::Chinese), "zh-CN");
    EXPECT_EQ(PageLanguageTag(PageLanguage::English), "en");
}

TEST(Route, OnlyTheKnownPathsLeadAnywhere) {
    struct Case {
        const char* path;
        RouteKind kind;
        int address;
        const char* asset;
    };
    using K = RouteKind;
    const Case cases[] = {
        {"/", K::Page, 0, ""},
        {"/index.html", K::Page, 0, ""},
        {"/metrics", K::Metrics, 0, ""},
        {"/api/v1/devices", K::Devices, 0, ""},
        {"/api/v1/devices/1", K::Device, 1, ""},
        {"/api/v1/devices/255", K::Device, 255, ""},
        {"/api/v1/devices/9/history", K::History, 9, ""},
        {"/api/v1/events", K::Events, 0, ""},
        {"/-/healthy", K::Healthy, 0, ""},
        {"/-/ready", K::Ready, 0, ""},
        {"/-/ready/", K::NotFound, 0, ""},
        {"/-/reload", K::NotFound, 0, ""},
        {"/-/healthy?x", K::NotFound, 0, ""},
        {"/app.js", K::Asset, 0, "app.js"},
        {"/style.css", K::Asset, 0, "style.css"},
        {"/api/v1/devices/0", K::NotFound, 0, ""},
        {"/api/v1/devices/256", K::NotFound, 0, ""},
        {"/api/v1/devices/01", K::NotFound, 0, ""},
        {"/api/v1/devices/+1", K::NotFound, 0, ""},
        {"/api/v1/devices/1/", K::NotFound, 0, ""},
        {"/api/v1/devices/1/history/x", K::NotFound, 0, ""},
        {"/api/v1/devices/", K::NotFound, 0, ""},
        {"/api/v1/devicesx", K::NotFound, 0, ""},
        {"/metrics/", K::NotFound, 0, ""},
        {"/../etc/passwd", K::NotFound, 0, ""},
        {"/.hidden", K::NotFound, 0, ""},
        {"/page/app.js", K::NotFound, 0, ""},
        {"/a%2fb", K::NotFound, 0, ""},
        {"", K::NotFound, 0, ""},
        {"metrics", K::NotFound, 0, ""},
    };
    for (const Case& c : cases) {
        const Route route = RouteOf(c.path);
        EXPECT_EQ(route.kind, c.kind) << c.path;
        EXPECT_EQ(route.address, c.address) << c.path;
        EXPECT_EQ(route.asset, c.asset) << c.path;
    }
    EXPECT_EQ(RouteOf("/" + std::string(64, 'a')).kind, K::Asset);
    EXPECT_EQ(RouteOf("/" + std::string(65, 'a')).kind, K::NotFound);
}

TEST(ListenAddress, HostAndPortAreReadOnceWithWhatIsWrongSaid) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused, with `message` in the text
        int port;
        bool loopback;
        const char* message;
    };
    const Case cases[] = {
        {"127.0.0.1:9421", "127.0.0.1", 9421, true, ""},
        {"127.1.2.3:1", "127.1.2.3", 1, true, ""},
        {"[::1]:65535", "::1", 65535, true, ""},
        {"localhost:80", "localhost", 80, true, ""},
        {"LocalHost:80", "LocalHost", 80, true, ""},
        {"0.0.0.0:9421", "0.0.0.0", 9421, false, ""},
        {"[::]:9421", "::", 9421, false, ""},
        {"192.168.1.20:9421", "192.168.1.20", 9421, false, ""},
        {"gateway-1.lan:9421", "gateway-1.lan", 9421, false, ""},
        {"[fe80::1]:9421", "fe80::1", 9421, false, ""},
        {"9421", nullptr, 0, false, "must be ADDRESS:PORT"},
        {"127.0.0.1:0", nullptr, 0, false, "port from 1 to 65535"},
        {"127.0.0.1:65536", nullptr, 0, false, "port from 1 to 65535"},
        {"127.0.0.1:", nullptr, 0, false, "port from 1 to 65535"},
        {"127.0.0.1:+80", nullptr, 0, false, "port from 1 to 65535"},
        {"127.0.0.1:99999999999999999999", nullptr, 0, false, "port from 1 to 65535"},
        {":9421", nullptr, 0, false, "address or host name"},
        {"::1:9421", nullptr, 0, false, "needs brackets around an IPv6 address"},
        {"[]:9421", nullptr, 0, false, "IPv6"},
        {"[127.0.0.1]:9421", nullptr, 0, false, "IPv6"},
        {"256.0.0.1:9421", nullptr, 0, false, "no IPv4"},
        {"1.2.3:9421", nullptr, 0, false, "no IPv4"},
        {"host name:9421", nullptr, 0, false, "address or host name"},
        {"-x:9421", nullptr, 0, false, "address or host name"},
        {"http://127.0.0.1:9421", nullptr, 0, false, "without http://"},
    };
    for (const Case& c : cases) {
        const Result<ListenAddress, Failure> address = ParseListenAddress(c.text);
        if (!c.host) {
            ASSERT_FALSE(address.ok()) << c.text;
            EXPECT_EQ(address.error().kind, FailureKind::Usage);
            EXPECT_NE(address.error().text.find(c.message), std::string::npos) << c.text << ": " << address.error().text;
            EXPECT_NE(address.error().text.find(c.text), std::string::npos) << "names what it got: " << address.error().text;
            continue;
        }
        ASSERT_TRUE(address.ok()) << c.text << ": " << address.error().text;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(IsLoopback(*address), c.loopback) << c.text;
        EXPECT_EQ(ListenAddressText(*address), c.text);
    }
}

}  // namespace
}  // namespace qh
