#pragma once
// Clocks, percentiles and process figures for the round-trip benchmark.

#include <cstdint>
#include <vector>

namespace qh::bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine,
// so the simulator's stamps and ours can be compared.
std::int64_t MonotonicNs();

// User plus system CPU time of this process, in seconds.
double CpuSeconds();

// Times this process was taken off the CPU against its will so far.
long InvoluntarySwitches();

// The first field of /proc/loadavg: how busy the machine is.
double LoadAverage();


// The p-th percentile (0 to 100, nearest rank) of values; sorts a copy.
double Percentile(std::vector<double> values, double p);

}  // namespace qh::bench
