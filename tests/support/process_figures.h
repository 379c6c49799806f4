#pragma once
// Figures of a process read from /proc (Linux), for tests and benchmark
// programs that watch for growth over a long run.

#include <filesystem>
#include <fstream>
#include <string>

namespace qh::test {

// Resident memory in KiB (VmRSS) of this process or of `pid`, 0 when unknown.
inline long RssKiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Open file descriptors, 0 when unknown.
inline long OpenDescriptors() {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

}  // namespace qh::test
