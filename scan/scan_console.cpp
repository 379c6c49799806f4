#include "scan/scan_console.h"

#include <cstdio>

#include "process/output_text.h"
#include "scan/scan_output.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace qh {

namespace {

constexpr int kFallbackWidth = 80;

// Both: with the result piped or redirected the run stays quiet.
bool OnATerminal() { return IsTerminal(stdout) && IsTerminal(stderr); }

// One less than the terminal is wide, so the cursor never wraps to a new line.
int LineWidth() {
#ifdef Q_OS_UNIX
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col - 1;
    }
#endif
    return kFallbackWidth - 1;
}

}  // namespace

ScanConsole::ScanConsole() : terminal_(OnATerminal()) {}

ScanConsole::~ScanConsole() { Wipe(); }

void ScanConsole::Show(const ScanProgress& progress) {
    if (!terminal_) {
        return;
    }
    if (progress.baud == 0) {
        return Wipe();  // the scan is over; the result follows on stdout
    }
    std::fprintf(stderr, "\r%s\033[K", ProgressLine(progress, LineWidth()).toLocal8Bit().constData());
    std::fflush(stderr);
    drawn_ = true;
}

void ScanConsole::Wipe() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

}  // namespace qh
