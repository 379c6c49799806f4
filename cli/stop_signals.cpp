#include "cli/stop_signals.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qh::cli {

#ifdef Q_OS_UNIX

namespace {

// The one thing a signal handler may touch: the write end of the pipe to the
// event loop. A signal handler has no other way to reach an object.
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

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    gWriteFd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::OnReadable);
    Handle(SIGINT, OnSignal);
    Handle(SIGTERM, OnSignal);
}

StopSignals::~StopSignals() {
    Handle(SIGINT, SIG_DFL);
    Handle(SIGTERM, SIG_DFL);
    gWriteFd = -1;
    notifier_.reset();
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void StopSignals::OnReadable() {
    unsigned char byte = 0;
    while (::read(fds_[1], &byte, 1) == 1) emit stopRequested(byte);
}

#else

// Elsewhere Ctrl-C ends the program the system's way.
StopSignals::StopSignals(QObject* parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
void StopSignals::OnReadable() {}

#endif

}  // namespace qh::cli
