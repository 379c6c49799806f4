#pragma once
// Running another program and measuring it: wall time from start to exit and
// the CPU time it used, with its standard output kept.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qh::bench {

struct ChildFigures {
    int exitCode = -1;       // 128 + signal when it was ended by one
    double wallMs = 0;       // spawn to reaped
    double cpuMs = 0;        // its user plus system time
    std::string output;      // stdout
};

// Runs to its end.
ChildFigures RunChild(const std::vector<std::string>& argv);

// Runs for `runFor`, then sends `signal` and waits for the end.
ChildFigures RunChildFor(const std::vector<std::string>& argv, std::chrono::milliseconds runFor, int signal);

// Started in the background with stdout on a pipe: the simulator.
struct Background {
    pid_t pid = -1;
    int stdoutFd = -1;
};
Background StartBackground(const std::vector<std::string>& argv);
std::string ReadLine(int fd, std::chrono::milliseconds patience);
void Stop(Background& child);

}  // namespace qh::bench
