#pragma once
// The scan's progress line on a terminal, redrawn in place on stderr. When
// stdout or stderr is not a terminal nothing is drawn, so logs and pipes
// stay clean.

#include "scan/scanner.h"

namespace qh {

class ScanConsole {
public:
    ScanConsole();
    ~ScanConsole();  // wipes the line it drew
    ScanConsole(const ScanConsole&) = delete;
    ScanConsole& operator=(const ScanConsole&) = delete;

    void Show(const ScanProgress& progress);

private:
    void Wipe();

    bool terminal_ = false;
    bool drawn_ = false;
};

}  // namespace qh
