// The CSV log reader alone on one log file, with 0 (all on the caller's
// thread) to 8 worker threads: what `plot` spends reading, as it would be on
// a laptop of 2 or 4 cores. A program to run by hand, not a test.
//
//   build/bench_csv_read LOG [--runs N]     (bench_plot --keep DIR writes a LOG)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "poll/csv_log_reader.h"

namespace {

struct Pass {
    double seconds = 0;
    long rows = 0;
    long skipped = 0;
};

Pass ReadOnce(const char* path, unsigned workers)
{
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(path, std::ios::binary);
    qh::CsvLogReader reader(in, qh::CsvReadPlan{qh::CsvReadPlan{}.chunkBytes, workers});
    qh::LogRow row;
    double sum = 0;  // every row looked at, as the chart does
    while (reader.Next(row))
        sum += row.temperature.value_or(0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (sum == -1)
        std::puts("");
    return {took.count(), reader.rowsRead(), reader.skippedCount()};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_csv_read LOG [--runs N]\n");
        return 2;
    }
    const char* path = argv[1];
    int runs = 5;
    if (argc >= 4 && std::strcmp(argv[2], "--runs") == 0)
        runs = std::clamp(std::atoi(argv[3]), 1, 50);
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    if (!probe) {
        std::fprintf(stderr, "bench_csv_read: cannot read %s\n", path);
        return 1;
    }
    const double mib = double(probe.tellg()) / 1048576.0;
    std::printf("%s: %.1f MiB, median of %d runs; default workers here: %u\n", path, mib, runs,
                qh::CsvReadPlan::DefaultWorkers());
    std::printf("%8s %10s %10s %12s\n", "workers", "median s", "MiB/s", "rows");
    for (const unsigned workers : {0u, 1u, 2u, 4u, 8u}) {
        std::vector<double> times;
        Pass pass;
        for (int i = 0; i < runs; ++i) {
            pass = ReadOnce(path, workers);
            times.push_back(pass.seconds);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%8u %10.3f %10.0f %12ld\n", workers, median, mib / median, pass.rows);
    }
    return 0;
}
