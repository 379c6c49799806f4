// libmodbus, an independent Modbus RTU master, reads the simulator's
// registers through its pseudo-terminal.

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <memory>

#include "sim_process.h"

namespace qh::sim::test {
namespace {

struct ModbusClose {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusClose>;

Modbus Connect(const std::string& device, int slave) {
    Modbus ctx(modbus_new_rtu(device.c_str(), 19200, 'N', 8, 1));
    if (!ctx || modbus_set_slave(ctx.get(), slave) != 0 || modbus_connect(ctx.get()) != 0) {
        ADD_FAILURE() << "libmodbus cannot use " << device << ": " << modbus_strerror(errno);
        return nullptr;
    }
    return ctx;
}

struct ReadCase {
    std::vector<std::string> args;
    int slave;
    std::uint16_t temperature;
    std::uint16_t humidity;
};

class LibmodbusReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LibmodbusReads, BothRegistersAndEachAlone) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(GetParam().args, error)) << error;
    Modbus ctx = Connect(sim.DevicePath(), GetParam().slave);
    ASSERT_TRUE(ctx);

    std::uint16_t registers[2] = {0, 0};
    ASSERT_EQ(modbus_read_registers(ctx.get(), 0, 2, registers), 2) << modbus_strerror(errno);
    EXPECT_EQ(registers[0], GetParam().temperature);
    EXPECT_EQ(registers[1], GetParam().humidity);

    std::uint16_t one = 0;
    ASSERT_EQ(modbus_read_registers(ctx.get(), 1, 1, &one), 1) << modbus_strerror(errno);
    EXPECT_EQ(one, GetParam().humidity);
    ASSERT_EQ(modbus_read_registers(ctx.get(), 0, 1, &one), 1) << modbus_strerror(errno);
    EXPECT_EQ(one, GetParam().temperature);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibmodbusReads,
    ::testing::Values(ReadCase{{"--fixed"}, 1, 2530, 4500},
                      ReadCase{{"--temp", "-2.00", "--hum", "99.99"}, 1, 65336, 9999},
                      ReadCase{{"--fixed", "--invalid", "0"}, 1, 65535, 4500},
                      ReadCase{{"--fixed", "--pace", "19200"}, 1, 2530, 4500},
                      ReadCase{{"--fixed", "--pieces", "4", "--gap", "5"}, 1, 2530, 4500},
                      ReadCase{{"--fixed", "--address", "37"}, 37, 2530, 4500}));

TEST(Libmodbus, AnotherAddressGetsNoAnswer) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed", "--address", "37"}, error)) << error;
    Modbus ctx = Connect(sim.DevicePath(), 1);
    ASSERT_TRUE(ctx);
    modbus_set_response_timeout(ctx.get(), 0, 300'000);
    std::uint16_t registers[2] = {};
    errno = 0;
    EXPECT_EQ(modbus_read_registers(ctx.get(), 0, 2, registers), -1);
    EXPECT_EQ(errno, ETIMEDOUT) << modbus_strerror(errno);
}

// Reads beyond the two registers come back as Modbus exceptions.
TEST(Libmodbus, ReadingPastTheRegistersIsAnIllegalAddress) {
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--fixed"}, error)) << error;
    Modbus ctx = Connect(sim.DevicePath(), 1);
    ASSERT_TRUE(ctx);

    std::uint16_t registers[3] = {};
    for (auto [start, count] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{2, 1}}) {
        errno = 0;
        EXPECT_EQ(modbus_read_registers(ctx.get(), start, count, registers), -1) << start << "+" << count;
        EXPECT_EQ(errno, EMBXILADD) << start << "+" << count << ": " << modbus_strerror(errno);
    }
    errno = 0;
    EXPECT_EQ(modbus_read_input_registers(ctx.get(), 0, 2, registers), -1);
    EXPECT_EQ(errno, EMBXILFUN);
    // The device still answers after the exceptions.
    EXPECT_EQ(modbus_read_registers(ctx.get(), 0, 2, registers), 2);
}

}  // namespace
}  // namespace qh::sim::test
