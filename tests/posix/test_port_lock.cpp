// The port's lock file as QtSerialPort makes it: the same name, and each
// side sees the other's lock as held (QLockFile is what QtSerialPort uses).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/port_lock.h"

namespace qh {
namespace {

TEST(LockFileName, IsTheDevicePathBelowDevWithSlashesAsUnderscores) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-x", "LCK..serial_by-id_usb-x"},
        {"/home/u/ports/COM1", "LCK.._home_u_ports_COM1"},  // a link is not followed
    };
    for (const auto& [device, name] : cases) EXPECT_EQ(LockFileName(device), name) << device;
}

TEST(LockFilePath, IsInTheFirstFolderThatCanBeUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    QFile notAFolder(dir.filePath("a"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    EXPECT_EQ(LockFilePath("/dev/pts/3", {root + "/missing", root + "/a", root + "/b", root}),
              root + "/b/LCK..pts_3");
    EXPECT_FALSE(LockFilePath("/dev/pts/3", {root + "/missing"}));
}

TEST(LockFileContents, AreTheLinesQLockFileWrites) {
    const std::string contents = LockFileContents();
    ASSERT_TRUE(contents.ends_with('\n'));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < contents.size();) {
        const std::size_t end = contents.find('\n', at);
        lines.push_back(contents.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << contents;
    EXPECT_EQ(lines[0], std::to_string(::getpid()));
    EXPECT_EQ(lines[1], "posix_tests");  // the program's own name
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(lines[2], host);
}

class PortLockBesideQLockFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Path() const { return dir_.filePath("LCK..pts_9").toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(PortLockBesideQLockFile, AHeldLockIsHeldForBoth) {
    PortLock ours;
    ASSERT_TRUE(ours.Take(Path()));
    PortLock again;
    EXPECT_FALSE(again.Take(Path()));
    QLockFile theirs(QString::fromStdString(Path()));
    EXPECT_FALSE(theirs.tryLock(0));
    EXPECT_EQ(theirs.error(), QLockFile::LockFailedError);

    ours.Release();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path())));
    ASSERT_TRUE(theirs.tryLock(0));
    EXPECT_FALSE(ours.Take(Path()));
    theirs.unlock();
    EXPECT_TRUE(ours.Take(Path()));
}

TEST_F(PortLockBesideQLockFile, TheFileIsThereWholeWithNothingElseBesideIt) {
    PortLock ours;
    ASSERT_TRUE(ours.Take(Path()));
    QFile file(QString::fromStdString(Path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), LockFileContents());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"LCK..pts_9"});
}

TEST_F(PortLockBesideQLockFile, ALockLeftByADeadProcessIsStaleToQLockFile) {
    // What a killed read leaves behind: QtSerialPort clears it and opens.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PortLock left;
        ::_exit(left.Take(Path()) ? 0 : 1);  // no Release: as if killed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(Path())));

    PortLock ours;
    EXPECT_FALSE(ours.Take(Path()));  // left to the commands, which judge it
    QLockFile theirs(QString::fromStdString(Path()));
    EXPECT_TRUE(theirs.tryLock(0));
}

}  // namespace
}  // namespace qh
