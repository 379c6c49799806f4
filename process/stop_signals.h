#pragma once
// SIGINT, SIGTERM and SIGHUP as a readable descriptor, so that a program's
// wait (poll(), or a QSocketNotifier in an event loop) ends on them and the
// run ends normally: summary written, files closed, port released. A hang-up
// (an SSH session that drops) is a stop like the others; a gateway takes it
// as its reload instead (StopNotifier).

#include <optional>

namespace qh {

class StopSignals {
public:
    // Takes over the signals until destroyed; only one may exist at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

#ifdef _WIN32
    // Windows: Ctrl-C (as SIGINT), Ctrl-Break and closing the console (as
    // SIGTERM) through the console's control handler.
    bool Ok() const { return event_ != nullptr; }
    // An event handle, set from the first stop on until Take() has taken it;
    // stops that come meanwhile count as one.
    void* Event() const { return event_; }
#else
    // false: the descriptor could not be made, and the signals keep their
    // default action.
    bool Ok() const { return readFd_ >= 0; }
    // Readable from the first stop signal on; it stays readable until Take()
    // has taken every signal that came.
    int Fd() const { return readFd_; }
#endif
    // The next signal that came, if any; never waits.
    std::optional<int> Take();

private:
#ifdef _WIN32
    void* event_ = nullptr;
#else
    int readFd_ = -1;
    int writeFd_ = -1;
#endif
};

#ifdef _WIN32
// The service's stop or shutdown (process/windows_service): SIGTERM, as a
// console's close is, to the StopSignals of now or, if none lives, to every
// one made after it, so a stop during start-up is not lost.
void RaiseStop();
#endif

}  // namespace qh
