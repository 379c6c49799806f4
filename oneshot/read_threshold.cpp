/*
 * Makes poll() wait for several bytes on a Linux terminal by changing VMIN through direct ioctls.
 * The settings are read when a descriptor is first raised and then kept, so later raises cost one
 * ioctl or none. Lower() has to come before that descriptor is closed or set up anew, or the kept
 * copy is stale.
 */
#include "oneshot/read_threshold.h"

#include <algorithm>

#ifdef __linux__
// The kernel's own settings and ioctls: glibc's tcsetattr() reads them back
// around each change, three system calls where one does.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace qh {

#ifdef __linux__
struct ReadThreshold::Settings {
    termios terminal{};
};
#else
struct ReadThreshold::Settings {};
#endif

ReadThreshold::ReadThreshold() : settings_(std::make_unique<Settings>()) {}

ReadThreshold::~ReadThreshold() = default;

bool ReadThreshold::Raise(int fd, int bytes) {
#ifdef __linux__
    termios& terminal = settings_->terminal;
    if (fd_ != fd) {
        Lower();
        if (::ioctl(fd, TCGETS, &terminal) != 0) return false;
        // With VTIME set, poll() already reports a single byte, and canonical mode waits for whole
        // lines, so VMIN would hold nothing back.
        if ((terminal.c_lflag & ICANON) != 0 || terminal.c_cc[VTIME] != 0) return false;
        resting_ = current_ = terminal.c_cc[VMIN];
        fd_ = fd;
    }
    // VMIN is one byte wide, and 0 would remove the threshold.
    bytes = std::clamp(bytes, 1, 255);
    if (bytes == current_) return true;
    terminal.c_cc[VMIN] = static_cast<cc_t>(bytes);
    if (::ioctl(fd, TCSETS, &terminal) != 0) return false;
    current_ = bytes;
    return true;
#else
    (void)fd;
    (void)bytes;
    return false;
#endif
}

void ReadThreshold::Lower() {
#ifdef __linux__
    if (fd_ < 0) return;
    if (current_ != resting_) {
        settings_->terminal.c_cc[VMIN] = static_cast<cc_t>(resting_);
        ::ioctl(fd_, TCSETS, &settings_->terminal);
    }
    fd_ = -1;
#endif
}

}  // namespace qh
