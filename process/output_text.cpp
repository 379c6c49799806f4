#include "process/output_text.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qh {

namespace {

// All of `text`; on POSIX with write() itself, after what the stream still
// holds: a poll line goes out in one call, whole, without a copy through stdio.
bool WriteAll(std::FILE* to, std::string_view text) {
#ifndef _WIN32
    if (const int fd = ::fileno(to); fd >= 0) {
        if (std::fflush(to) != 0) return false;
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
#endif
    const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    return std::fflush(to) == 0 && written;
}

}  // namespace

Result<void, Failure> WriteOut(std::FILE* to, std::string_view text) {
    errno = 0;
    if (WriteAll(to, text)) return {};
    const int why = errno;
    std::clearerr(to);
    return Failed{Failure{FailureKind::Output,
                          "cannot write the output: " + std::string(why ? std::strerror(why) : "write failed")}};
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return ::_isatty(::_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

}  // namespace qh
