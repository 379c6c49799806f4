#pragma once
// The qh7421d-sim program run from a test, and the tool's end of its
// pseudo-terminal.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qh::sim::test {

using namespace std::chrono_literals;

class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();  // stops it with SIGTERM if it still runs

    // Starts the program and waits for the first line of its stdout.
    bool Start(const std::vector<std::string>& args, std::string& error);
    const std::string& DevicePath() const { return devicePath_; }

    // Sends the signal and waits for the exit status; nothing on time-out.
    std::optional<int> Stop(int signal, std::chrono::milliseconds timeout = 5s);
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string devicePath_;
};

// Runs the program to its end (for --help and refused command lines).
struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};
ProgramRun RunToEnd(const std::vector<std::string>& args);

class PtyClient {
public:
    PtyClient() = default;
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;
    ~PtyClient() { Close(); }

    bool Open(const std::string& path);  // raw, 8N1, 19200 baud
    bool SetRate(unsigned baud);  // in pty_rate.cpp
    void Close();

    void Send(std::span<const std::uint8_t> bytes);
    // Reads until count bytes have come or the time is up.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout = 3s);
    // What one read returns once something is there.
    std::vector<std::uint8_t> ReceiveSome(std::chrono::milliseconds timeout = 3s);

private:
    int fd_ = -1;
};

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qh::sim::test
