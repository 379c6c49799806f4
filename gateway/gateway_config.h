#pragma once
// The configuration file of `qh7421d-cli gateway`: one serial line, its
// devices and the outputs, in TOML. Every value is checked against the
// command line's ranges before anything starts; a refusal names the file,
// the line, the key and what is allowed there.

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/result.h"
#include "http/listen_address.h"

namespace qh {

struct GatewayDevice {
    int address = 1;
    QString name;                               // empty: none
    QString temperatureOffset = QStringLiteral("0");  // as the read-out's correction box takes it
    QString humidityOffset = QStringLiteral("0");
};

struct GatewayMqtt {
    QString url;
    QString passwordFile;  // empty: none (the password never sits in the configuration)
    QString caFile;
    QString clientId;      // empty: the default
    std::optional<qint64> queue;
    std::optional<int> offlineAfter;
    bool haDiscovery = false;
    QString haPrefix;      // empty: the default
};

struct GatewayConfig {
    QString port;  // "COM3" or a device path, as --port takes it
    qint32 baud = 9600;
    int intervalMs = 1000;
    std::optional<int> timeoutMs;
    int retries = 0;
    int gapMs = 0;     // as --gap
    int settleMs = 0;  // as --settle
    bool rs485 = false;  // as --rs485
    std::vector<GatewayDevice> devices;
    QString csvDir;  // empty: no CSV log
    QString csvFile;
    std::optional<GatewayMqtt> mqtt;
    std::optional<ListenAddress> http;  // [http] listen; nothing: no listener
    QString httpWebConfig;              // [http] web_config: TLS and passwords (http/web_config.h); empty: none
};

// `source` names the file in messages. A file that is no usable
// configuration fails as Usage; one that cannot be read, as Output.
[[nodiscard]] Result<GatewayConfig, Failure> ParseGatewayConfig(std::string_view text, const QString& source);
[[nodiscard]] Result<GatewayConfig, Failure> ReadGatewayConfig(const QString& path);

}  // namespace qh
