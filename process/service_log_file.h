#pragma once
// Standard error of a Windows service, which Windows connects to nothing,
// into a log file the administrator can open: each line appended with its
// local time in front, as the journal would show it. Windows only.

#include <memory>
#include <string>

#include "protocol/result.h"

namespace qh {

class ServiceLogFile {
public:
    // From now on, what the program writes to stderr goes to `path`.
    [[nodiscard]] static Result<std::unique_ptr<ServiceLogFile>, Failure> Open(const std::wstring& path);
    // Takes stderr back (to nothing) and writes out every line still on its way.
    ~ServiceLogFile();
    ServiceLogFile(const ServiceLogFile&) = delete;
    ServiceLogFile& operator=(const ServiceLogFile&) = delete;

    struct Impl;

private:
    explicit ServiceLogFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qh
