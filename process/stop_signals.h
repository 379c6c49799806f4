#pragma once
// SIGINT and SIGTERM as a readable descriptor, so that a program's wait
// (poll(), or a QSocketNotifier in an event loop) ends on them and the run
// ends normally: summary written, files closed, port released.

#include <optional>

namespace qh {

class StopSignals {
public:
    // Takes over both signals until destroyed; only one may exist at a time.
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

}  // namespace qh
