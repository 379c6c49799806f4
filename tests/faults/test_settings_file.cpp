// comm.set cannot be written: the save reports it, and the old file stays.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "app/list_box.h"
#include "faults/fault_support.h"

namespace qh::test {
namespace {

const QString kSaveFailed = QStringLiteral("串口设置保存失败：无法写入 comm.set 文件!");

// The marker keeps a file that cannot be opened apart from an empty one when a comparison fails.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Picks COM3 at 19200 and presses "保存设置".
void Save(frmMain& window) {
    window.Combo1->setCurrentIndex(2);
    window.Combo2->setCurrentIndex(3);
    window.cmdCom->click();
}

using SettingsFileFaults = FaultTest;

// A folder in the file's place defeats writing even for root, which file permissions would not.
TEST_F(SettingsFileFaults, CommSetBeingAFolderGivesTheFailureMessageAndThePortStillOpens) {
    ASSERT_TRUE(sim.Start(Port3Link()));
    ASSERT_TRUE(QDir(ProgramDir()).mkdir("comm.set"));
    MakeWindow();
    Save(*window);
    EXPECT_EQ(boxes->Texts(), QStringList{kSaveFailed});
    EXPECT_EQ(boxes->shown.front().title, QStringLiteral("系统提示"));
    EXPECT_TRUE(window->MSComm1->PortOpen());
    EXPECT_TRUE(window->PortReady);
    EXPECT_TRUE(QFileInfo(QDir(ProgramDir()).filePath("comm.set")).isDir());
    // QDir::Files leaves out the comm.set folder itself, so only a stray file whose name starts
    // the same way can fail this.
    EXPECT_TRUE(QDir(ProgramDir()).entryList({"comm.set*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "a temporary file was left behind";
}

TEST_F(SettingsFileFaults, AProgramFolderThatIsNotThereGivesTheFailureMessage) {
    // The path is only named, never created; the last check makes sure that saving did not create
    // it either.
    const QString missing = QDir(ProgramDir()).filePath("gone");
    MakeWindow(missing);
    Save(*window);
    EXPECT_EQ(boxes->Texts(), QStringList{kSaveFailed});
    EXPECT_TRUE(window->PortReady);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A tmpfs of two pages holding comm.set and a file that fills the rest.
class FullDisk : public FaultTest {
protected:
    // A skip here keeps the test body from running, but TearDown() still runs, which is why
    // mounted_ is set only after the mount succeeded.
    void SetUp() override {
        FaultTest::SetUp();
        mountPoint_ = QDir(dir.path()).filePath("full");
        ASSERT_TRUE(QDir().mkpath(mountPoint_));
        // tmpfs hands out whole pages. With pages of 4 KiB, the 8 bytes of "3,9600\r\n" use up one
        // page and the filler gets the other, 4096 bytes or eight blocks of 512.
        if (::mount("tmpfs", mountPoint_.toLocal8Bit().constData(), "tmpfs", 0, "size=8k,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); a full disk needs root with the right to mount";
        }
        mounted_ = true;
    }
    void TearDown() override {
        FaultTest::TearDown();
        // MNT_DETACH takes the mount away even if something in it is still open. It has to go
        // before the temporary folder is deleted, since a mount point in use cannot be removed.
        if (mounted_) ::umount2(mountPoint_.toLocal8Bit().constData(), MNT_DETACH);
    }
    // Writes until the file system refuses; returns the bytes written.
    static long long Fill(const QString& path) {
        // A result of -1 means the file could not even be created, while 0 means that the disk was
        // already full.
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return -1;
        const std::vector<char> block(512, 'x');
        long long total = 0;
        // A short write counts with the bytes it managed; the loop ends on the first write that
        // returns 0 or an error.
        ssize_t n = 0;
        while ((n = ::write(fd, block.data(), block.size())) > 0) total += n;
        ::close(fd);
        return total;
    }
    QString mountPoint_;
    bool mounted_ = false;
};

TEST_F(FullDisk, TheOldCommSetStaysIntactAndTheFailureIsReported) {
    const QString programDir = mountPoint_;
    // The port link and comm.set are made while there is still room; the filler comes last.
    ASSERT_TRUE(QDir(programDir).mkpath("ports"));
    ASSERT_TRUE(sim.Start(QDir(programDir).filePath("ports/COM3")));
    const QString commSet = QDir(programDir).filePath("comm.set");
    {
        // The enclosing block closes the file, so its bytes are on the disk before the window
        // reads them.
        QFile file(commSet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("3,9600\r\n");
    }
    MakeWindow(programDir);
    window->Form_Load();
    ASSERT_TRUE(window->MSComm1->PortOpen());
    ASSERT_GE(Fill(QDir(programDir).filePath("filler")), 0);

    Save(*window);
    EXPECT_EQ(boxes->Texts(), QStringList{kSaveFailed});
    // The old 8 bytes must survive whole, so a save that emptied the file before finding the disk
    // full would fail here.
    EXPECT_EQ(FileBytes(commSet), QByteArray("3,9600\r\n"));
    EXPECT_TRUE(window->MSComm1->PortOpen());  // opened at 19200 all the same

    // With room again the same press saves.
    ASSERT_TRUE(QFile::remove(QDir(programDir).filePath("filler")));
    Save(*window);
    EXPECT_EQ(boxes->Texts().last(), QStringLiteral("串口设置保存成功"));
    EXPECT_EQ(FileBytes(commSet), QByteArray("3,19200\r\n"));
}

}  // namespace
}  // namespace qh::test
