// PtyClient::SetRate, in a file of its own: any rate, 14400 included (no
// Bnnn constant for it), is set through termios2, whose header cannot share
// a file with <termios.h>. Programs that never change the rate need not
// link it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "sim_process.h"

namespace qh::sim::test {

bool PtyClient::SetRate(unsigned baud) {
    termios2 settings{};
    if (::ioctl(fd_, TCGETS2, &settings) != 0) {
        return false;
    }
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;
    return ::ioctl(fd_, TCSETS2, &settings) == 0;
}

}  // namespace qh::sim::test
