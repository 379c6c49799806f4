/*
 * Turns the TOML text of a gateway's configuration into a GatewayConfig, or into one failure that
 * names where the text went wrong. ReadGatewayConfig loads a bounded number of bytes and passes
 * them to ParseGatewayConfig, which checks the raw bytes, lets toml++ parse them and then walks
 * the sections with a single Reader. The section functions write into one shared GatewayConfig as
 * they go, and a key that is absent leaves the struct's default in place. Problems are not
 * returned by those functions but kept in the Reader, so the GatewayConfig counts only once
 * Failed() has been asked at the end.
 */
#include "gateway/gateway_config.h"

#include <QFile>
#include <QStringList>
#include <cmath>

#include "engine/limits.h"
#include "gateway/config_bytes.h"
#include "gateway/toml_reader.h"
#include "line/address_list.h"
#include "line/connection.h"
#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_queue.h"
#include "mqtt/mqtt_sink.h"
#include "mqtt/mqtt_url.h"
#include "poll/poll_run.h"
#include "protocol/numeric_text.h"

namespace qh {

namespace {

constexpr qint64 kLargestConfigBytes = 1 << 20;  // far beyond any line's devices

// A refusal of what the file says is Usage; the one Output failure here is a file that cannot be
// opened.
Result<GatewayConfig, Failure> Refused(const QString& message) {
    return Failed{Failure{FailureKind::Usage, message.toStdString()}};
}

// Lists the allowed keys for a message: {"dir", "file"} becomes "dir, file".
QString Keys(std::initializer_list<const char*> keys) {
    QStringList names;
    for (const char* key : keys) names << QLatin1String(key);
    return names.join(QStringLiteral(", "));
}

// Reads one table after another; the first problem found is the answer.
class Reader {
public:
    explicit Reader(const QString& source) : source_(source) {}

    // The error text doubles as the flag. That holds because Fail puts at least a colon before the
    // message, so a recorded error is never empty.
    bool Failed() const { return !error_.isEmpty(); }
    QString Error() const { return error_; }

    void Fail(const toml::source_region& where, const QString& message) {
        if (Failed()) return;
        error_ = where.begin.line > 0 ? QStringLiteral("%1:%2: %3").arg(source_).arg(where.begin.line).arg(message)
                                      : QStringLiteral("%1: %2").arg(source_, message);
    }
    void Fail(const QString& message) { Fail(toml::source_region{}, message); }

    // Every key of `table` must be one of `allowed`.
    void OnlyKeys(const toml::table& table, const QString& section, std::initializer_list<const char*> allowed) {
        // toml++ keeps a table's keys sorted, so of several unknown keys the one reported is the
        // first by name, not by place in the file. The loop runs on after a Fail, but later
        // messages are dropped.
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            bool known = false;
            for (const char* each : allowed) known = known || name == each;
            if (known) continue;
            QString message = QStringLiteral("unknown key \"%1\" in %2; allowed there: %3")
                                  .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), section,
                                       Keys(allowed));
            // The hint is given in whichever section the key turns up, as no section allows it.
            if (name == "password")
                message += QStringLiteral(" (the password is read from the file named by password_file)");
            Fail(key.source(), message);
        }
    }

    // A null result means either absent or of the wrong type; the second, and a required section
    // that is absent, have been recorded by then. Callers test the pointer and leave the rest to
    // Failed().
    const toml::table* Table(const toml::table& root, const char* name, bool required, const QString& what) {
        const toml::node* node = root.get(name);
        if (!node) {
            if (required) Fail(QStringLiteral("missing section [%1] (%2)").arg(QLatin1String(name), what));
            return nullptr;
        }
        if (!node->is_table()) Fail(node->source(), QStringLiteral("%1 must be a section [%1]").arg(QLatin1String(name)));
        // as_table() gives null for anything but a table, so the wrong type recorded above also
        // ends as a null pointer.
        return node->as_table();
    }

    // A whole number within [low, high]; nothing when absent.
    std::optional<qint64> Whole(const toml::table& table, const char* key, const QString& section, qint64 low,
                                qint64 high) {
        // Absent and refused both come back as nothing, and only Failed() tells them apart.
        // Callers cast the result to narrower types, so `high` must fit the field it is meant for.
        const toml::node* node = table.get(key);
        if (!node) return std::nullopt;
        // value<int64_t>() of a float converts it, out of range undefined: integers only.
        const std::optional<int64_t> value = node->is_integer() ? node->value<int64_t>() : std::nullopt;
        // A float leaves `value` empty and is refused even when it is whole: baud = 9600.0 does
        // not pass, baud = 9600 does.
        if (!value || *value < low || *value > high) {
            Fail(node->source(), QStringLiteral("%1 in %2 must be a whole number from %3 to %4 (got %5)")
                                     .arg(QLatin1String(key), section)
                                     .arg(low)
                                     .arg(high)
                                     .arg(Shown(*node)));
            return std::nullopt;
        }
        return *value;
    }

    std::optional<QString> Text(const toml::table& table, const char* key, const QString& section, bool nonEmpty = true) {
        const toml::node* node = table.get(key);
        if (!node) return std::nullopt;
        const auto value = node->value<std::string>();
        // Refusing "" lets an empty QString in GatewayConfig stand for "not given". With nonEmpty
        // false that distinction would be lost for the key.
        if (!node->is_string() || !value || (nonEmpty && value->empty())) {
            Fail(node->source(), QStringLiteral("%1 in %2 must be a%3 text in quotes (got %4)")
                                     .arg(QLatin1String(key), section, nonEmpty ? QStringLiteral(" non-empty") : QString(),
                                          Shown(*node)));
            return std::nullopt;
        }
        return QString::fromStdString(*value);
    }

    std::optional<bool> Flag(const toml::table& table, const char* key, const QString& section) {
        const toml::node* node = table.get(key);
        if (!node) return std::nullopt;
        // The type is asked before the value, so 0, 1 or "true" in quotes is refused rather than
        // converted.
        if (!node->is_boolean()) {
            Fail(node->source(),
                 QStringLiteral("%1 in %2 must be true or false (got %3)").arg(QLatin1String(key), section, Shown(*node)));
            return std::nullopt;
        }
        return node->value<bool>();
    }

    // A correction such as -0.5 or 2, as the read-out's box takes it.
    std::optional<QString> Offset(const toml::table& table, const char* key, const QString& section) {
        const toml::node* node = table.get(key);
        if (!node) return std::nullopt;
        // An integer is converted here too, so 2 becomes "2.00" and -0.5 becomes "-0.50"; a third
        // decimal is rounded away. TOML also has inf and nan as floats, which isfinite keeps out.
        // Text left empty marks a value that cannot be used.
        const auto value = node->value<double>();
        QString text;
        if ((node->is_floating_point() || node->is_integer()) && value && std::isfinite(*value))
            text = QString::number(*value, 'f', 2);
        // The sum with 0 is not used; the call only decides whether the text is one that
        // TwoDecimalSum accepts.
        if (text.isEmpty() || !TwoDecimalSum(text.toStdString(), 0)) {
            Fail(node->source(), QStringLiteral("%1 in %2 must be a number such as -0.5 or 2 (got %3)")
                                     .arg(QLatin1String(key), section, Shown(*node)));
            return std::nullopt;
        }
        return text;
    }

    // Looks at presence only; type and range are left to the reading methods. Those pass over an
    // absent key in silence, so without this call a missing port would leave config.port empty and
    // unreported.
    void Require(const toml::table& table, const char* key, const QString& section, const QString& what) {
        if (!table.get(key))
            Fail(table.source(), QStringLiteral("%1 has no %2 (%3)").arg(section, QLatin1String(key), what));
    }

private:
    // The value as the file has it, for a message; not through toml++'s own
    // formatter, which runs into undefined behaviour on some floats (0.070).
    static QString Shown(const toml::node& node) {
        // Text is put in apostrophes so that a quoted number can be told from a plain one: baud =
        // "9600" is reported as got '9600'. Dates, times and both together have no branch of their
        // own and fall through to the last line.
        if (const auto* text = node.as_string()) return QLatin1Char('\'') + QString::fromStdString(text->get()) + QLatin1Char('\'');
        if (const auto* whole = node.as_integer()) return QString::number(whole->get());
        if (const auto* number = node.as_floating_point()) return QString::number(number->get());
        if (const auto* flag = node.as_boolean()) return flag->get() ? QStringLiteral("true") : QStringLiteral("false");
        if (node.is_array()) return QStringLiteral("an array");
        if (node.is_table()) return QStringLiteral("a table");
        return QStringLiteral("a date or time");
    }

    QString source_;
    // The first problem, with its place; empty as long as there is none.
    QString error_;
};

// Reads on after a bad key, since the Reader keeps the first problem. The casts rely on the ranges
// handed to Whole.
void ReadLine(Reader& reader, const toml::table& line, GatewayConfig& config) {
    const QString section = QStringLiteral("[line]");
    reader.OnlyKeys(line, section, {"port", "baud", "interval_ms", "timeout_ms", "retries", "gap_ms", "settle_ms", "rs485"});
    reader.Require(line, "port", section, QStringLiteral("the serial port, such as \"/dev/ttyUSB0\" or \"COM3\""));
    if (const auto port = reader.Text(line, "port", section)) config.port = *port;
    if (const auto baud = reader.Whole(line, "baud", section, 1, kHighestBaud)) config.baud = static_cast<qint32>(*baud);
    if (const auto interval = reader.Whole(line, "interval_ms", section, kShortestIntervalMs, kLongestIntervalMs))
        config.intervalMs = static_cast<int>(*interval);
    // timeoutMs has no default number: without the key it stays empty, and SetUpGateway passes it
    // on that way.
    if (const auto timeout = reader.Whole(line, "timeout_ms", section, 1, kLongestTimeoutMs))
        config.timeoutMs = static_cast<int>(*timeout);
    if (const auto retries = reader.Whole(line, "retries", section, 0, kMostRetries))
        config.retries = static_cast<int>(*retries);
    if (const auto gap = reader.Whole(line, "gap_ms", section, 0, kLongestGapMs)) config.gapMs = static_cast<int>(*gap);
    if (const auto settle = reader.Whole(line, "settle_ms", section, 0, kLongestSettleMs))
        config.settleMs = static_cast<int>(*settle);
    if (const auto rs485 = reader.Flag(line, "rs485", section)) config.rs485 = *rs485;
}

void ReadDevices(Reader& reader, const toml::table& root, GatewayConfig& config) {
    // Fetched by hand, since Reader::Table takes a single table and [[device]] is an array of
    // them.
    const toml::node* node = root.get("device");
    if (!node) {
        reader.Fail(QStringLiteral("missing section [[device]]: give one for each sensor on the line, with its address"));
        return;
    }
    const toml::array* devices = node->as_array();
    // is_array_of_tables() is false for an empty array as well, so device = [] is refused.
    // Together with the check above, a configuration that passes has at least one device, which
    // SetUpGateway needs for devices.front().
    if (!devices || !devices->is_array_of_tables()) {
        reader.Fail(node->source(), QStringLiteral("device must be sections [[device]], one per sensor"));
        return;
    }
    for (const toml::node& each : *devices) {
        // as_table() cannot be null here: the check above found every element to be a table.
        const toml::table& table = *each.as_table();
        const QString section = QStringLiteral("[[device]]");
        reader.OnlyKeys(table, section, {"address", "name", "temperature_offset", "humidity_offset"});
        reader.Require(table, "address", section, QStringLiteral("the sensor's bus address, 1 to %1").arg(kHighestDeviceAddress));
        GatewayDevice device;
        if (const auto address = reader.Whole(table, "address", section, kLowestDeviceAddress, kHighestDeviceAddress))
            device.address = static_cast<int>(*address);
        if (const auto name = reader.Text(table, "name", section)) device.name = *name;
        if (const auto offset = reader.Offset(table, "temperature_offset", section)) device.temperatureOffset = *offset;
        if (const auto offset = reader.Offset(table, "humidity_offset", section)) device.humidityOffset = *offset;
        // An address that was missing or refused leaves device.address at its default of 1.
        // Stopping here keeps such a device from being compared with the others or stored.
        if (reader.Failed()) return;
        // Compares with the devices stored so far, so the message points at the later section: for
        // addresses 1, 2, 1 it is the third. The device is still stored, but the next round or
        // ParseGatewayConfig stops on the error.
        for (const GatewayDevice& other : config.devices) {
            if (other.address == device.address)
                reader.Fail(table.source(), QStringLiteral("address %1 is given to two [[device]] sections").arg(device.address));
        }
        config.devices.push_back(device);
    }
}

void ReadCsv(Reader& reader, const toml::table& csv, GatewayConfig& config) {
    const QString section = QStringLiteral("[csv]");
    reader.OnlyKeys(csv, section, {"dir", "file"});
    if (const auto dir = reader.Text(csv, "dir", section)) config.csvDir = *dir;
    if (const auto file = reader.Text(csv, "file", section)) config.csvFile = *file;
    // Either key will do and both may be given. Text refuses "", so two empty fields here mean
    // that neither key was there.
    if (!reader.Failed() && config.csvDir.isEmpty() && config.csvFile.isEmpty())
        reader.Fail(csv.source(), QStringLiteral("[csv] needs dir (daily files) or file"));
}

void ReadMqtt(Reader& reader, const toml::table& table, GatewayConfig& config) {
    const QString section = QStringLiteral("[mqtt]");
    reader.OnlyKeys(table, section,
                    {"url", "password_file", "ca_file", "client_id", "queue", "offline_after", "ha_discovery", "ha_prefix"});
    reader.Require(table, "url", section, QStringLiteral("mqtt://[user@]host[:port]/PREFIX or mqtts://..."));
    GatewayMqtt mqtt;
    if (const auto url = reader.Text(table, "url", section)) {
        // Parsed only to report a bad URL with its line; the text itself is stored and
        // MqttSettings parses it again. get("url") cannot be null, as Text has just returned its
        // value.
        if (const auto parsed = ParseMqttUrl(*url); !parsed)
            reader.Fail(table.get("url")->source(), QStringLiteral("url in [mqtt]: %1").arg(QString::fromStdString(parsed.error().text)));
        mqtt.url = *url;
    }
    if (const auto file = reader.Text(table, "password_file", section)) mqtt.passwordFile = *file;
    if (const auto file = reader.Text(table, "ca_file", section)) mqtt.caFile = *file;
    if (const auto id = reader.Text(table, "client_id", section)) mqtt.clientId = *id;
    // Assigned without a test, so an absent key leaves the queue empty and the choice of size to
    // later code.
    mqtt.queue = reader.Whole(table, "queue", section, 1, static_cast<qint64>(kMaxMqttQueue));
    if (const auto misses = reader.Whole(table, "offline_after", section, 1, kMostOfflineAfter))
        mqtt.offlineAfter = static_cast<int>(*misses);
    if (const auto discovery = reader.Flag(table, "ha_discovery", section)) mqtt.haDiscovery = *discovery;
    if (const auto prefix = reader.Text(table, "ha_prefix", section)) {
        if (const auto usable = CheckTopicPrefix(*prefix); !usable)
            reader.Fail(table.get("ha_prefix")->source(),
                        QStringLiteral("ha_prefix in [mqtt]: %1").arg(QString::fromStdString(usable.error().text)));
        mqtt.haPrefix = *prefix;
    }
    // Stored even if something failed, as ParseGatewayConfig then discards the whole
    // configuration. A filled config.mqtt is what makes SetUpGateway build the MQTT output.
    config.mqtt = mqtt;
}

void ReadHttp(Reader& reader, const toml::table& table, GatewayConfig& config) {
    const QString section = QStringLiteral("[http]");
    reader.OnlyKeys(table, section, {"listen", "web_config"});
    reader.Require(table, "listen", section, QStringLiteral("the address and port to listen on, such as \"127.0.0.1:9421\""));
    const std::optional<QString> listen = reader.Text(table, "listen", section);
    // Nothing to report here: Require has recorded an absent key and Text a wrong one.
    if (!listen) return;
    const Result<ListenAddress, Failure> address = ParseListenAddress(listen->toStdString());
    if (!address) {
        reader.Fail(table.get("listen")->source(),
                    QStringLiteral("listen in [http] %1").arg(QString::fromStdString(address.error().text)));
        return;
    }
    config.http = *address;
    if (const auto file = reader.Text(table, "web_config", section)) config.httpWebConfig = *file;
}

}  // namespace

Result<GatewayConfig, Failure> ParseGatewayConfig(std::string_view text, const QString& source) {
    if (const Result<void, ConfigBytesProblem> bytes = CheckConfigBytes(text); !bytes) {
        const QString message = QString::fromStdString(bytes.error().message);
        const QString where = bytes.error().line > 0 ? QStringLiteral("%1:%2").arg(source).arg(bytes.error().line) : source;
        return Refused(QStringLiteral("%1: not a gateway configuration: %2").arg(where, message));
    }
    // Relies on toml++ being built without exceptions, where parse() returns a result to be tested
    // instead of throwing.
    const toml::parse_result parsed = toml::parse(text, source.toStdString());
    if (!parsed) {
        const toml::parse_error& failure = parsed.error();
        return Refused(QStringLiteral("%1:%2: not a TOML file: %3")
                           .arg(source)
                           .arg(failure.source().begin.line)
                           .arg(QString::fromUtf8(failure.description().data(),
                                                  static_cast<qsizetype>(failure.description().size()))));
    }
    // Refers into `parsed`, as do all the tables taken from it; the Reader's messages and the
    // configuration hold their own copies.
    const toml::table& root = parsed.table();
    Reader reader(source);
    GatewayConfig config;
    reader.OnlyKeys(root, QStringLiteral("the file"), {"line", "device", "csv", "mqtt", "http"});
    // The order of these calls decides which problem is reported when a file has several. Table is
    // still called after a failure, which changes nothing, while the section functions are
    // skipped.
    if (const toml::table* line = reader.Table(root, "line", true, QStringLiteral("the port, baud and interval_ms")))
        ReadLine(reader, *line, config);
    if (!reader.Failed()) ReadDevices(reader, root, config);
    if (const toml::table* csv = reader.Table(root, "csv", false, {}); csv && !reader.Failed()) ReadCsv(reader, *csv, config);
    if (const toml::table* mqtt = reader.Table(root, "mqtt", false, {}); mqtt && !reader.Failed())
        ReadMqtt(reader, *mqtt, config);
    if (const toml::table* http = reader.Table(root, "http", false, {}); http && !reader.Failed())
        ReadHttp(reader, *http, config);
    if (reader.Failed()) return Refused(reader.Error());
    return config;
}

Result<GatewayConfig, Failure> ReadGatewayConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed{Failure{FailureKind::Output, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString()}};
    // Read one byte past the limit, not the size the file claims: a pipe or
    // a device such as /dev/zero has none.
    const QByteArray bytes = file.read(kLargestConfigBytes + 1);
    // A file of exactly 1048576 bytes is taken; the extra byte read is what shows that there is
    // more.
    if (bytes.size() > kLargestConfigBytes)
        return Refused(QStringLiteral("%1 is larger than %2 bytes; it is no gateway configuration").arg(path).arg(kLargestConfigBytes));
    // The view borrows from `bytes`, which lives until the call has returned.
    return ParseGatewayConfig(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), path);
}

}  // namespace qh
