/*
 * Opens a pseudo-terminal pair and moves bytes through its non-blocking master side. When the
 * master has no room or no data, a short event loop runs on the calling thread, so a control
 * living there gets its turn to read or send. The master descriptor doubles as the state that ok()
 * reports.
 */
#include "tests/serial/pty_device.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qh::test {

namespace {

// Lets the control run while the test waits on the device side.
void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

PtyDevice::PtyDevice()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        ::close(master);
        return;
    }
    slavePath_ = QString::fromLocal8Bit(ptsname(master));
    extraSlave_ = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    // Raw from the start: no echo or line editing before the control opens.
    termios raw{};
    if (extraSlave_ >= 0 && tcgetattr(extraSlave_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(extraSlave_, TCSANOW, &raw);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Set last, so the early returns above leave it at -1 and ok() false.
    master_ = master;
}

PtyDevice::~PtyDevice()
{
    CloseMaster();
    if (extraSlave_ >= 0)
        ::close(extraSlave_);
}

bool PtyDevice::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EAGAIN) {
            RunEventLoopFor(1);
            continue;
        }
        if (n <= 0)
            return false;
        // A write may be partial: if 300 of 1000 bytes go in, the next one starts at offset 300.
        done += n;
    }
    return done == bytes.size();
}

QByteArray PtyDevice::ReadAvailable()
{
    QByteArray got;
    char chunk[4096];
    ssize_t n = 0;
    // An empty queue makes the non-blocking read return -1, which ends the loop.
    while ((n = ::read(master_, chunk, sizeof chunk)) > 0)
        got.append(chunk, n);
    return got;
}

QByteArray PtyDevice::Read(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        char chunk[4096];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        // The chunk is appended whole, so the result can exceed count and a comparison also
        // catches surplus bytes.
        if (n > 0)
            got.append(chunk, n);
        else
            RunEventLoopFor(2);
    }
    return got;
}

void PtyDevice::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Keeps the destructor from closing a descriptor number that may have been reused.
    master_ = -1;
}

}  // namespace qh::test
