#pragma once
// Figures of a process read from /proc (Linux), for tests and benchmark
// programs that watch for growth over a long run.

#include <QDir>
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
    return long(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

}  // namespace qh::test
