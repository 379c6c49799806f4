#include "pty_rate.h"

// termios2 and <termios.h> cannot share a file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qh::sim::test {

bool SetLineRate(int terminalFd, unsigned baud) {
    termios2 settings{};
    if (::ioctl(terminalFd, TCGETS2, &settings) != 0) {
        return false;
    }
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ::ioctl(terminalFd, TCSETS2, &settings) == 0;
}

}  // namespace qh::sim::test
