#pragma once
// A read threshold on a serial line in raw mode: poll() reports the line
// readable only once that many bytes wait (VMIN with VTIME 0), while read()
// still returns what there is. Linux only; elsewhere Raise() says no.

#include <memory>

namespace qh {

class ReadThreshold {
public:
    ReadThreshold();
    ~ReadThreshold();
    ReadThreshold(const ReadThreshold&) = delete;
    ReadThreshold& operator=(const ReadThreshold&) = delete;

    // Holds the line's notice back until `bytes` (1 to 255) wait. false: the
    // line cannot (not a terminal in raw mode, or not Linux).
    bool Raise(int fd, int bytes);
    // Back to the line's own threshold; nothing when not raised.
    void Lower();

private:
    struct Settings;  // the terminal's settings, read once per raise
    std::unique_ptr<Settings> settings_;
    int fd_ = -1;     // raised on it
    int resting_ = 0;
    int current_ = 0;
};

}  // namespace qh
