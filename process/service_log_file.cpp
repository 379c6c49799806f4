// stderr made the write end of a pipe; a thread reads it and writes whole
// lines with their time to the file, so every message of the program, from
// any room, reaches the log without knowing of it.
#include "process/service_log_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <thread>

namespace qh {

struct ServiceLogFile::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    int readFd = -1;
    std::thread copier;

    void Write(const std::string& line) const {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
        const std::string text = stamp + line + "\r\n";  // Notepad's line ends
        DWORD written = 0;
        (void)::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    void Copy() const {
        std::string line;
        char buffer[4096];
        int got = 0;
        while ((got = ::_read(readFd, buffer, sizeof buffer)) > 0) {
            for (int i = 0; i < got; ++i) {
                if (buffer[i] == '\n') {
                    Write(line);
                    line.clear();
                } else if (buffer[i] != '\r') {
                    line += buffer[i];
                }
            }
        }
        if (!line.empty()) Write(line);
    }
};

ServiceLogFile::ServiceLogFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<ServiceLogFile>, Failure> ServiceLogFile::Open(const std::wstring& path) {
    auto impl = std::make_unique<Impl>();
    // Appended to, and readable (and removable) while the service writes it.
    impl->file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (impl->file == INVALID_HANDLE_VALUE)
        return Failed{Failure{FailureKind::Output, "the service's log cannot be opened (error " +
                                                       std::to_string(::GetLastError()) + ")"}};
    int fds[2];
    if (::_pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
        ::CloseHandle(impl->file);
        return Failed{Failure{FailureKind::Output, "the service's log cannot be fed (no pipe)"}};
    }
    std::fflush(stderr);
    ::_dup2(fds[1], 2);
    ::_close(fds[1]);
#ifndef _UCRT
    // A service starts without standard handles, and msvcrt then gives the
    // stream the descriptor -2 for good (freopen fails on it): it is pointed
    // at descriptor 2 by hand.
    if (::_fileno(stderr) < 0) stderr->_file = 2;
#endif
    ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    impl->readFd = fds[0];
    Impl* copying = impl.get();
    impl->copier = std::thread([copying] { copying->Copy(); });
    return std::unique_ptr<ServiceLogFile>(new ServiceLogFile(std::move(impl)));
}

ServiceLogFile::~ServiceLogFile() {
    std::fflush(stderr);
    // stderr on NUL closes the pipe's last write end: the copier reads its
    // end, writes what is left and returns.
    const int nul = ::_open("NUL", _O_WRONLY);
    if (nul >= 0) {
        ::_dup2(nul, 2);
        ::_close(nul);
    }
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
    impl_->copier.join();
    ::_close(impl_->readFd);
    ::CloseHandle(impl_->file);
}

}  // namespace qh
