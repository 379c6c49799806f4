// The gateway's configuration on any bytes: nothing may crash or throw, a
// refusal names the file, and whatever is accepted is within the ranges the
// gateway starts with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/limits.h"
#include "engine/poll_plan.h"
#include "gateway/gateway_config.h"
#include "mqtt/mqtt_url.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString source = QStringLiteral("fuzz.toml");
    const qh::Result<qh::GatewayConfig, qh::Failure> config = qh::ParseGatewayConfig(bytes, source);
    if (!config) {
        Check(config.error().kind == qh::FailureKind::Usage);
        Check(QString::fromStdString(config.error().text).startsWith(source + QLatin1Char(':')));
        return 0;
    }
    Check(!config->port.isEmpty());
    Check(config->baud >= 1 && config->baud <= qh::kHighestBaud);
    Check(config->intervalMs >= qh::kShortestIntervalMs && config->intervalMs <= qh::kLongestIntervalMs);
    Check(config->retries >= 0 && config->retries <= qh::kMostRetries);
    Check(!config->devices.empty());
    std::set<int> addresses;
    for (const qh::GatewayDevice& device : config->devices) {
        Check(device.address >= 1 && device.address <= 255);
        Check(addresses.insert(device.address).second);
    }
    if (config->mqtt) {
        Check(qh::ParseMqttUrl(config->mqtt->url).ok());
    }
    return 0;
}
