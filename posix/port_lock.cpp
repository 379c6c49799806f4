#include "posix/port_lock.h"

#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <csignal>
#include <unistd.h>

namespace qh {

namespace {

bool IsDirectoryWith(const std::string& folder, int mode) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), mode) == 0;
}

// At most `most` bytes of a small system file; empty when it cannot be read.
std::string FileStart(const char* path, std::size_t most) {
    std::string text(most, '\0');
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, text.data(), most);
    ::close(fd);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::string ProgramName() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string name(path, static_cast<std::size_t>(n));
    return name.substr(name.rfind('/') + 1);
}

std::string MachineId() {
    std::string id = FileStart("/var/lib/dbus/machine-id", 32);
    if (id.empty() && errno == ENOENT) id = FileStart("/usr/local/var/lib/dbus/machine-id", 32);
    return id;
}

std::string BootId() {
    const std::string id = FileStart("/proc/sys/kernel/random/boot_id", 36);
    return id.size() == 36 ? id : std::string();
}

// Holds the lock file's flock for as long as the port is held: a lock file
// with a live flock is never taken for stale. False when the contents could
// not be written.
bool LockAndWrite(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string contents = LockFileContents();
    return ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
}

// The lock file written as a private unnamed file, then linked into place:
// a reader never meets it empty, and a read killed at any point leaves either
// nothing or a whole file naming a dead process (an empty one would keep the
// port busy for QLockFile's stale time). -1 with errno EEXIST when it is
// there already.
int LinkedWhole(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!LockAndWrite(fd) || ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

// For filesystems without unnamed files: created, then written.
int CreatedThenWritten(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (!LockAndWrite(fd)) {
        ::unlink(path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string LockFileName(const std::string& device) {
    std::string name = device.starts_with("/dev/") ? device.substr(5) : device;
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

std::vector<std::string> LockFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string temp = tmp && *tmp ? tmp : "/tmp";
    while (temp.size() > 1 && temp.ends_with('/')) temp.pop_back();
    return {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
            "/var/tmp",  "/var/lock/lockdev", "/run/lock", temp};
}

std::optional<std::string> LockFilePath(const std::string& device, const std::vector<std::string>& folders) {
    const std::string name = "/" + LockFileName(device);
    for (const std::string& folder : folders) {
        if (!IsDirectoryWith(folder, R_OK)) continue;
        struct stat info {};
        if (::stat((folder + name).c_str(), &info) == 0 || IsDirectoryWith(folder, W_OK)) return folder + name;
    }
    return std::nullopt;
}

std::optional<std::string> DeviceBehindLink(const std::string& name) {
    char real[PATH_MAX];
    if (!::realpath(name.c_str(), real) || name == real) return std::nullopt;
    return std::string(real);
}

std::string LockFileContents() {
    utsname host {};
    ::uname(&host);
    return std::to_string(::getpid()) + '\n' + ProgramName() + '\n' + host.nodename + '\n' + MachineId() + '\n' +
           BootId() + '\n';
}

PortLock::~PortLock() { Release(); }

bool PortLock::Take(const std::string& path) {
    Release();
    int fd = LinkedWhole(path);
    if (fd < 0 && errno != EEXIST) fd = CreatedThenWritten(path);
    if (fd < 0) return false;
    path_ = path;
    fd_ = fd;
    return true;
}

void PortLock::Release() {
    if (fd_ < 0) return;
    // Removed while still flock()ed, so no one can take it for stale meanwhile.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

namespace {

std::string Described(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return "pid " + std::to_string(pid) + (name.empty() ? std::string() : " (" + name + ")");
}

std::optional<long> LockPid(const std::string& device) {
    const std::optional<std::string> path = LockFilePath(device, LockFolders());
    if (!path) return std::nullopt;
    std::ifstream lock(*path);
    long pid = 0;
    if (!(lock >> pid) || pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return std::nullopt;
    return pid;
}

// A process with the device among its open files.
std::optional<long> OpenerPid(const std::string& device) {
    char real[PATH_MAX];
    if (!::realpath(device.c_str(), real)) return std::nullopt;
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    std::optional<long> found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
        const std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;
        while (const dirent* fd = ::readdir(dir)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::string(target) == real) found = pid;
            if (found) break;
        }
        ::closedir(dir);
        if (found) break;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

std::optional<std::string> PortHolder(const std::string& device) {
    std::optional<long> pid = LockPid(device);
    if (!pid) pid = OpenerPid(device);
    if (!pid) return std::nullopt;
    return Described(*pid);
}

}  // namespace qh
