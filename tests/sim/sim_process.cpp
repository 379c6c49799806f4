#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include "tests/support/build_paths.h"

extern char** environ;

namespace qh::sim::test {

namespace {

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Starts the program with stdout (and optionally stderr) on a pipe.
pid_t Spawn(const std::vector<std::string>& args, bool withStderr, int& readEnd, std::string& error) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (withStderr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    std::vector<std::string> all{qh::built::SimProgram()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, qh::built::SimProgram(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        error = std::string("posix_spawn: ") + std::strerror(rc);
        return -1;
    }
    readEnd = pipeFds[0];
    return pid;
}

}  // namespace

SimProcess::~SimProcess() {
    if (pid_ > 0 && !Stop(SIGTERM)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
}

bool SimProcess::Start(const std::vector<std::string>& args, std::string& error) {
    pid_ = Spawn(args, false, stdout_, error);
    if (pid_ < 0) {
        return false;
    }
    const auto end = Clock::now() + 5s;
    std::string line;
    char c = 0;
    while (true) {
        pollfd fd{stdout_, POLLIN, 0};
        if (::poll(&fd, 1, Remaining(end)) <= 0) {
            error = "no device path within 5 s";
            return false;
        }
        if (::read(stdout_, &c, 1) != 1) {
            error = "stdout closed before the device path";
            return false;
        }
        if (c == '\n') break;
        line += c;
    }
    devicePath_ = line;
    return true;
}

std::optional<int> SimProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    const auto end = Clock::now() + timeout;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

std::optional<int> SimProcess::Stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    ::kill(pid_, signal);
    return WaitExit(timeout);
}

ProgramRun RunToEnd(const std::vector<std::string>& args) {
    ProgramRun run;
    int readEnd = -1;
    std::string error;
    const pid_t pid = Spawn(args, true, readEnd, error);
    if (pid < 0) {
        run.output = error;
        return run;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(readEnd, buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(readEnd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool PtyClient::Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        return false;
    }
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B19200);
    ::tcsetattr(fd_, TCSANOW, &tio);
    return true;
}

void PtyClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PtyClient::Send(std::span<const std::uint8_t> bytes) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    (void)n;  // a short write shows up as a missing reply in the test
}

std::vector<std::uint8_t> PtyClient::Receive(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> received;
    const auto end = Clock::now() + timeout;
    while (received.size() < count) {
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, Remaining(end)) <= 0) break;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - received.size()));
        if (n <= 0) break;
        received.insert(received.end(), buffer, buffer + n);
    }
    return received;
}

std::vector<std::uint8_t> PtyClient::ReceiveSome(std::chrono::milliseconds timeout) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return {};
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    return n > 0 ? std::vector<std::uint8_t>(buffer, buffer + n) : std::vector<std::uint8_t>{};
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-sim-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace qh::sim::test
