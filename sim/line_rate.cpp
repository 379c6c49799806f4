#include "sim/line_rate.h"

// Rates without a Bnnn constant (14400, for one) are set with termios2 and
// read back only through it; its header clashes with <termios.h>, which this
// file therefore does not include.
#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace qh::sim {

std::optional<unsigned> LineRate(int terminalFd) {
#if defined(__linux__)
    termios2 settings{};
    if (::ioctl(terminalFd, TCGETS2, &settings) != 0) {
        return std::nullopt;
    }
    return settings.c_ospeed;
#else
    termios settings{};
    if (::tcgetattr(terminalFd, &settings) != 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(::cfgetospeed(&settings));  // the rate itself on the BSDs
#endif
}

}  // namespace qh::sim
