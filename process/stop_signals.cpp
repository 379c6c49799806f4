#include "process/stop_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qh {

namespace {

// The one thing a signal handler may touch: the write end of the pair. A
// handler has no other way to reach an object.
volatile std::sig_atomic_t gWriteFd = -1;

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (gWriteFd >= 0) (void)::write(gWriteFd, &byte, 1);
    errno = saved;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    writeFd_ = fds[0];
    readFd_ = fds[1];
    gWriteFd = writeFd_;
    Handle(SIGINT, OnSignal);
    Handle(SIGTERM, OnSignal);
    Handle(SIGHUP, OnSignal);
}

StopSignals::~StopSignals() {
    if (readFd_ < 0) return;
    Handle(SIGINT, SIG_DFL);
    Handle(SIGTERM, SIG_DFL);
    Handle(SIGHUP, SIG_DFL);
    gWriteFd = -1;
    ::close(readFd_);
    ::close(writeFd_);
}

std::optional<int> StopSignals::Take() {
    unsigned char byte = 0;
    if (readFd_ < 0 || ::read(readFd_, &byte, 1) != 1) return std::nullopt;
    return byte;
}

}  // namespace qh
