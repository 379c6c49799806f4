#include "tests/support/build_paths.h"

namespace qh::built {

const char* CliProgram() { return QH_PATH_CLI; }
const char* CommandsModule() { return QH_PATH_COMMANDS_MODULE; }
const char* CommandsRoad() { return QH_PATH_COMMANDS_ROAD; }
const char* SimProgram() { return QH_PATH_SIM; }
const char* EnglishCatalogue() { return QH_PATH_ENGLISH_TS; }
const char* GatewayUnit() { return QH_PATH_GATEWAY_UNIT; }
const char* ExampleConfig() { return QH_PATH_EXAMPLE_CONFIG; }
const char* QtFloorProgram() { return QH_PATH_QT_FLOOR; }
const char* MqttFloorProgram() { return QH_PATH_MQTT_FLOOR; }

}  // namespace qh::built
