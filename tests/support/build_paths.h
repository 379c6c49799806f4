#pragma once
// Where this build put the programs and files the tests and benchmarks run or
// read. Only build_paths.cpp is compiled with them: a path in a define is in
// the preprocessed text, so every file using one missed the compiler cache
// on each fresh clone.

namespace qh::built {

const char* CliProgram();        // qh7421d-cli
const char* CommandsModule();    // its commands module ("" where there is none)
const char* CommandsRoad();      // the commands without the program's plain road
const char* SimProgram();        // qh7421d-sim
const char* EnglishCatalogue();  // the window's English .ts
const char* GatewayUnit();       // the systemd unit, as packaged
const char* ExampleConfig();     // the gateway's example configuration
const char* QtFloorProgram();    // benchmarks' bare Qt programs
const char* MqttFloorProgram();

}  // namespace qh::built
