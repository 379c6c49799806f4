#include "process/output_text.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qh {

Result<void, Failure> WriteOut(std::FILE* to, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    if (std::fflush(to) == 0 && written) return {};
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
