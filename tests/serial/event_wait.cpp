/*
 * Serves Qt events in short slices while a test polls a condition, and sums user and system CPU
 * time for the process.
 */
#include "tests/serial/event_wait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <sys/resource.h>

namespace qh::test {

namespace {

void RunOnce(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

}  // namespace

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The deadline is tested between slices, and done() gets a last look because it may have
        // just turned true.
        if (clock.elapsed() > timeoutMs)
            return done();
        RunOnce(5);
    }
    return true;
}

void RunEventLoopFor(int ms) { RunOnce(ms); }

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace qh::test
