#include "child_run.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>

extern char** environ;

namespace qh::bench {

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

pid_t Spawn(const std::vector<std::string>& argv, int& stdoutFd) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    stdoutFd = fds[0];
    return pid;
}

// Reads stdout until the child closes it (or until `until`, in ms on the
// monotonic clock, when given), then reaps it with its resource use.
ChildFigures Collect(pid_t pid, int fd, double startMs, double untilMs, int signal) {
    ChildFigures figures;
    char buffer[4096];
    bool signalled = untilMs <= 0;
    while (true) {
        int wait = -1;
        if (!signalled) wait = std::max(0, static_cast<int>(untilMs - NowMs()));
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready == 0 && !signalled) {
            ::kill(pid, signal);
            signalled = true;
            continue;
        }
        if (ready < 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        figures.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    figures.wallMs = NowMs() - startMs;
    figures.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return figures;
}

}  // namespace

ChildFigures RunChild(const std::vector<std::string>& argv) {
    const double start = NowMs();
    int fd = -1;
    const pid_t pid = Spawn(argv, fd);
    if (pid < 0) return {};
    return Collect(pid, fd, start, 0, 0);
}

ChildFigures RunChildFor(const std::vector<std::string>& argv, std::chrono::milliseconds runFor, int signal) {
    const double start = NowMs();
    int fd = -1;
    const pid_t pid = Spawn(argv, fd);
    if (pid < 0) return {};
    return Collect(pid, fd, start, start + static_cast<double>(runFor.count()), signal);
}

Background StartBackground(const std::vector<std::string>& argv) {
    Background child;
    child.pid = Spawn(argv, child.stdoutFd);
    return child;
}

std::string ReadLine(int fd, std::chrono::milliseconds patience) {
    std::string line;
    const double end = NowMs() + static_cast<double>(patience.count());
    char c = 0;
    while (NowMs() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, std::max(0, static_cast<int>(end - NowMs()))) <= 0) break;
        if (::read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

void Stop(Background& child) {
    if (child.pid <= 0) return;
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
    if (child.stdoutFd >= 0) ::close(child.stdoutFd);
    child = Background{};
}

}  // namespace qh::bench
