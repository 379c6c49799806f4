#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qh::sim {

namespace fs = std::filesystem;

namespace {

std::string Failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

Result<void, std::string> PseudoTerminal::Open() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        return Failed{Failure("posix_openpt")};
    }
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        return Failed{Failure("grantpt/unlockpt")};
    }
    const char* name = ::ptsname(master_);
    if (name == nullptr) {
        return Failed{Failure("ptsname")};
    }
    slavePath_ = name;
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        return Failed{Failure("open slave")};
    }
    // Raw on both sides: no echo, no line editing, no CR/LF translation.
    for (int fd : {slave_, master_}) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        return Failed{Failure("fcntl O_NONBLOCK")};
    }
    return {};
}

DeviceLink::~DeviceLink() {
    if (path_.empty()) {
        return;
    }
    // Leave a link that someone else has pointed elsewhere in the meantime.
    std::error_code ec;
    if (fs::is_symlink(path_, ec) && fs::read_symlink(path_, ec) == target_) {
        fs::remove(path_, ec);
    }
}

Result<void, std::string> DeviceLink::Create(const std::string& path, const std::string& target) {
    std::error_code ec;
    const fs::path link(path);
    if (link.has_parent_path()) {
        fs::create_directories(link.parent_path(), ec);
        if (ec) {
            return Failed{"cannot create " + link.parent_path().string() + ": " + ec.message()};
        }
    }
    // Whatever is there belongs to someone else: a user's mapping of an
    // adapter that is not plugged in is still theirs to keep.
    const auto status = fs::symlink_status(link, ec);
    if (fs::is_symlink(status)) {
        const fs::path points = fs::read_symlink(link, ec);
        const bool present = fs::exists(link, ec);
        return Failed{path + " already links to " + points.string() + (present ? "" : " (device missing)") +
                      "; left as it is: remove it or choose another path"};
    }
    if (fs::exists(status)) {
        return Failed{path + " exists and is not a symbolic link"};
    }
    // Link under a temporary name, then rename into place: never half made.
    const fs::path temporary = link.string() + ".tmp" + std::to_string(::getpid());
    fs::remove(temporary, ec);
    fs::create_symlink(target, temporary, ec);
    if (!ec) {
        fs::rename(temporary, link, ec);
    }
    if (ec) {
        const std::string why = "cannot link " + path + ": " + ec.message();
        fs::remove(temporary, ec);
        return Failed{why};
    }
    path_ = path;
    target_ = target;
    return {};
}

}  // namespace qh::sim
