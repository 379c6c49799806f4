// The gateway's configuration file: a full one read as written, the shipped
// example usable, and a table of bad files, each refused with its line, the
// key and what is allowed.
#include <gtest/gtest.h>

#include <QFile>

#include "gateway/gateway_config.h"
#include "tests/support/build_paths.h"

namespace qh {
namespace {

// The name given here is what messages start with, which is why the bad files below are compared
// after "line1.toml".
Result<GatewayConfig, Failure> Parse(const char* text) { return ParseGatewayConfig(text, QStringLiteral("line1.toml")); }

TEST(GatewayConfig, TheKeysOfTheIssueAndTheirValues) {
    // The raw string begins with a line break, so [line] stands on the text's second line. That
    // matters only to error messages, and this text must give none.
    const auto config = Parse(R"(
[line]
port = "/dev/ttyUSB0"
baud = 9600
interval_ms = 1000
timeout_ms = 300
retries = 1

[[device]]
address = 1
name = "chamber-1"
temperature_offset = -0.5
humidity_offset = 2

[[device]]
address = 7

[csv]
dir = "/var/lib/qh7421d/line1"

[mqtt]
url = "mqtt://gateway@broker.lan/site-a"
password_file = "/etc/qh7421d/mqtt-password"
ha_discovery = true

[http]
listen = "[::1]:9421"
web_config = "/etc/qh7421d/web.yml"
)");
    // Stops the test here on failure, since everything after it reads through `config`, and shows
    // the parser's message as the reason.
    ASSERT_TRUE(config) << config.error().text;
    EXPECT_EQ(config->port, "/dev/ttyUSB0");
    EXPECT_EQ(config->baud, 9600);
    EXPECT_EQ(config->intervalMs, 1000);
    EXPECT_EQ(config->timeoutMs, 300);
    EXPECT_EQ(config->retries, 1);
    ASSERT_EQ(config->devices.size(), 2u);
    EXPECT_EQ(config->devices[0].address, 1);
    EXPECT_EQ(config->devices[0].name, "chamber-1");
    // Offsets are kept as text with two decimals whichever way the file writes them: the float
    // -0.5 becomes "-0.50" and the integer 2 becomes "2.00".
    EXPECT_EQ(config->devices[0].temperatureOffset, "-0.50");
    EXPECT_EQ(config->devices[0].humidityOffset, "2.00");
    EXPECT_EQ(config->devices[1].address, 7);
    // A device without the key gets plain "0", not "0.00": the default does not go through the
    // two-decimal form.
    EXPECT_EQ(config->devices[1].temperatureOffset, "0");
    EXPECT_EQ(config->csvDir, "/var/lib/qh7421d/line1");
    ASSERT_TRUE(config->mqtt);
    EXPECT_EQ(config->mqtt->url, "mqtt://gateway@broker.lan/site-a");
    EXPECT_EQ(config->mqtt->passwordFile, "/etc/qh7421d/mqtt-password");
    EXPECT_TRUE(config->mqtt->haDiscovery);
    // The key is absent from [mqtt] above, so the setting must stay unset and not take some
    // number.
    EXPECT_FALSE(config->mqtt->offlineAfter);
    ASSERT_TRUE(config->http);
    // The brackets only keep the IPv6 address apart from the port. They are dropped from the host,
    // and the port is what follows the last colon.
    EXPECT_EQ(config->http->host, "::1");
    EXPECT_EQ(config->http->port, 9421);
    EXPECT_EQ(config->httpWebConfig, "/etc/qh7421d/web.yml");
}

TEST(GatewayConfig, TheInstalledExampleIsUsable) {
    // The build supplies the example's path, so the file tested is the one from the source tree
    // and needs no installation.
    QFile file(QString::fromUtf8(qh::built::ExampleConfig()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const auto config = ParseGatewayConfig(text.toStdString(), QStringLiteral("gateway.toml"));
    ASSERT_TRUE(config) << config.error().text;
    // Pins the example's active content: commenting out its second device or its [mqtt] section
    // makes this test fail.
    EXPECT_EQ(config->devices.size(), 2u);
    EXPECT_TRUE(config->mqtt);
}

TEST(GatewayConfig, Rs485IsTheLinesFlag) {
    const struct {
        // Inserted as a whole line, break included. The empty text stands for a file without the
        // key and so checks the default.
        const char* line;
        bool rs485;
    } cases[] = {{"", false}, {"rs485 = true\n", true}, {"rs485 = false\n", false}};
    for (const auto& c : cases) {
        // The line has to go before [[device]]: in TOML a key belongs to the header above it, so
        // after that header it would be read as a device's key and refused.
        const std::string text = std::string("[line]\nport = \"/dev/ttyS1\"\n") + c.line + "[[device]]\naddress = 1\n";
        const auto config = Parse(text.c_str());
        ASSERT_TRUE(config) << config.error().text;
        EXPECT_EQ(config->rs485, c.rs485) << c.line;
    }
}

// The quiet the line's devices need, as --gap and --settle: none unless given.
TEST(GatewayConfig, GapAndSettleAreTheLinesPauses) {
    // Each pause is also given without the other, so that a mix-up of the two keys or a default
    // other than 0 shows.
    const struct {
        const char* line;
        int gapMs;
        int settleMs;
    } cases[] = {
        {"", 0, 0},
        {"gap_ms = 40\n", 40, 0},
        {"settle_ms = 1500\n", 0, 1500},
        {"gap_ms = 60000\nsettle_ms = 0\n", 60000, 0},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[line]\nport = \"/dev/ttyS1\"\n") + c.line + "[[device]]\naddress = 1\n";
        const auto config = Parse(text.c_str());
        // The case with a gap of 60000 passes although no interval_ms, at most 60000 itself, could
        // hold that gap and a poll. Parsing checks each key's range; whether a round fits its
        // interval is judged elsewhere.
        ASSERT_TRUE(config) << config.error().text;
        EXPECT_EQ(config->gapMs, c.gapMs) << c.line;
        EXPECT_EQ(config->settleMs, c.settleMs) << c.line;
    }
}

struct BadFile {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* what;
    const char* text;
    // Begins with ":N: " where the fault has a line, and with ": " where a whole section is
    // missing and no line can be named.
    const char* message;  // the whole message after "line1.toml"
};

// Test names and failures show the case's name, not its bytes.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

// Makes each entry of the table a test of its own, so one bad file that is wrongly accepted does
// not hide the results of the others.
class BadConfig : public ::testing::TestWithParam<BadFile> {};

// The text is compared whole, so a change to a message's wording, to a range or to a list of
// allowed keys has to be made in the table too. Adding a key to a section, for example, changes
// that section's unknown-key message.
TEST_P(BadConfig, IsRefusedWithLineKeyAndWhatIsAllowed) {
    const auto config = Parse(GetParam().text);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind, FailureKind::Usage);  // exit code 2
    EXPECT_EQ(config.error().text, std::string("line1.toml") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfig,
    ::testing::Values(
        BadFile{"not_toml", "[line\nport = 1\n", ":1: not a TOML file: Error while parsing table header: expected ']', saw '\\n'"},
        BadFile{"unknown_key", "[line]\nport = \"/dev/ttyUSB0\"\nspeed = 9600\n[[device]]\naddress = 1\n",
                ":3: unknown key \"speed\" in [line]; allowed there: port, baud, interval_ms, timeout_ms, retries, gap_ms, settle_ms, rs485"},
        BadFile{"rs485_not_boolean", "[line]\nport = \"/dev/ttyUSB0\"\nrs485 = 1\n[[device]]\naddress = 1\n",
                ":3: rs485 in [line] must be true or false (got 1)"},
        BadFile{"unknown_section", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[log]\nfile = \"x\"\n",
                ":5: unknown key \"log\" in the file; allowed there: line, device, csv, mqtt, http"},
        BadFile{"interval_too_short", "[line]\nport = \"/dev/ttyUSB0\"\ninterval_ms = 10\n[[device]]\naddress = 1\n",
                ":3: interval_ms in [line] must be a whole number from 50 to 60000 (got 10)"},
        BadFile{"baud_as_text", "[line]\nport = \"/dev/ttyUSB0\"\nbaud = \"9600\"\n[[device]]\naddress = 1\n",
                ":3: baud in [line] must be a whole number from 1 to 4000000 (got '9600')"},
        BadFile{"retries_too_many", "[line]\nport = \"/dev/ttyUSB0\"\nretries = 101\n[[device]]\naddress = 1\n",
                ":3: retries in [line] must be a whole number from 0 to 100 (got 101)"},
        BadFile{"timeout_zero", "[line]\nport = \"/dev/ttyUSB0\"\ntimeout_ms = 0\n[[device]]\naddress = 1\n",
                ":3: timeout_ms in [line] must be a whole number from 1 to 600000 (got 0)"},
        BadFile{"gap_too_long", "[line]\nport = \"/dev/ttyUSB0\"\ngap_ms = 60001\n[[device]]\naddress = 1\n",
                ":3: gap_ms in [line] must be a whole number from 0 to 60000 (got 60001)"},
        BadFile{"gap_as_seconds", "[line]\nport = \"/dev/ttyUSB0\"\ngap_ms = 0.5\n[[device]]\naddress = 1\n",
                ":3: gap_ms in [line] must be a whole number from 0 to 60000 (got 0.5)"},
        BadFile{"settle_negative", "[line]\nport = \"/dev/ttyUSB0\"\nsettle_ms = -1\n[[device]]\naddress = 1\n",
                ":3: settle_ms in [line] must be a whole number from 0 to 60000 (got -1)"},
        BadFile{"missing_line", "[[device]]\naddress = 1\n",
                ": missing section [line] (the port, baud and interval_ms)"},
        BadFile{"missing_port", "[line]\nbaud = 9600\n[[device]]\naddress = 1\n",
                ":1: [line] has no port (the serial port, such as \"/dev/ttyUSB0\" or \"COM3\")"},
        BadFile{"missing_device", "[line]\nport = \"/dev/ttyUSB0\"\n",
                ": missing section [[device]]: give one for each sensor on the line, with its address"},
        BadFile{"device_as_table", "[line]\nport = \"/dev/ttyUSB0\"\n[device]\naddress = 1\n",
                ":3: device must be sections [[device]], one per sensor"},
        BadFile{"address_zero", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 0\n",
                ":4: address in [[device]] must be a whole number from 1 to 249 (got 0)"},
        // 250 is where the read-address request goes: no sensor answers a poll there.
        BadFile{"address_250", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 250\n",
                ":4: address in [[device]] must be a whole number from 1 to 249 (got 250)"},
        BadFile{"address_twice", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[[device]]\naddress = 1\n",
                ":5: address 1 is given to two [[device]] sections"},
        BadFile{"device_without_address", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\nname = \"a\"\n",
                ":3: [[device]] has no address (the sensor's bus address, 1 to 249)"},
        BadFile{"offset_as_text", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\ntemperature_offset = \"x\"\n",
                ":5: temperature_offset in [[device]] must be a number such as -0.5 or 2 (got 'x')"},
        BadFile{"password_in_config",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[mqtt]\nurl = \"mqtt://u@h/p\"\npassword = \"s3cret\"\n",
                ":7: unknown key \"password\" in [mqtt]; allowed there: url, password_file, ca_file, client_id, queue, "
                "offline_after, ha_discovery, ha_prefix (the password is read from the file named by password_file)"},
        BadFile{"mqtt_without_url", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[mqtt]\nha_discovery = true\n",
                ":5: [mqtt] has no url (mqtt://[user@]host[:port]/PREFIX or mqtts://...)"},
        BadFile{"discovery_not_boolean",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[mqtt]\nurl = \"mqtt://h/p\"\nha_discovery = \"yes\"\n",
                ":7: ha_discovery in [mqtt] must be true or false (got 'yes')"},
        BadFile{"offline_after_zero",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[mqtt]\nurl = \"mqtt://h/p\"\noffline_after = 0\n",
                ":7: offline_after in [mqtt] must be a whole number from 1 to 1000 (got 0)"},
        BadFile{"http_without_listen", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[http]\n",
                ":5: [http] has no listen (the address and port to listen on, such as \"127.0.0.1:9421\")"},
        BadFile{"http_unknown_key",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[http]\nlisten = \"127.0.0.1:9421\"\nport = 80\n",
                ":7: unknown key \"port\" in [http]; allowed there: listen, web_config"},
        BadFile{"http_port_zero",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[http]\nlisten = \"127.0.0.1:0\"\n",
                ":6: listen in [http] needs a port from 1 to 65535 after the last ':' (got '127.0.0.1:0')"},
        BadFile{"http_listen_number",
                "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[http]\nlisten = 9421\n",
                ":6: listen in [http] must be a non-empty text in quotes (got 9421)"},
        BadFile{"empty_csv", "[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[csv]\n",
                ":5: [csv] needs dir (daily files) or file"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

TEST(GatewayConfig, ABadMqttUrlNamesItsLine) {
    // The url is the sixth line: [line], port, [[device]], address and [mqtt] come before it.
    const auto config = Parse("[line]\nport = \"/dev/ttyUSB0\"\n[[device]]\naddress = 1\n[mqtt]\nurl = \"http://h/p\"\n");
    ASSERT_FALSE(config);
    // Only the beginning is compared: the file, the line and the key. What follows is the reason
    // the URL was refused, which this test leaves open but prints on failure.
    EXPECT_TRUE(config.error().text.starts_with("line1.toml:6: url in [mqtt]: ")) << config.error().text;
}

// Not a bad configuration but a file out of reach: exit code 4, not 2.
TEST(GatewayConfig, AFileThatCannotBeReadFailsAsOutput) {
    // Takes a path and reads the file itself, unlike `ParseGatewayConfig`, which is handed the
    // text. The folder does not exist either, so opening fails whoever runs the test.
    const auto config = ReadGatewayConfig(QStringLiteral("/nonexistent/line1.toml"));
    ASSERT_FALSE(config);
    // The kind is what sets this apart from the bad files above, which fail as Usage.
    EXPECT_EQ(config.error().kind, FailureKind::Output);
    EXPECT_TRUE(config.error().text.starts_with("cannot read /nonexistent/line1.toml: ")) << config.error().text;
}

}  // namespace
}  // namespace qh
