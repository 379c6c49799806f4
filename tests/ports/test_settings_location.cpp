// Which folder holds comm.set and ports/: the user's configuration folder for
// an installed program; else the program's own while it holds comm.set or
// can be written, the user's configuration folder otherwise.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/settings_location.h"
#include "protocol/settings_place.h"

namespace {

using qh::SettingsFolder;

// A program folder the user cannot write: a read-only mode for an ordinary
// user; for root, who writes anywhere, a tmpfs mounted read-only.
class ReadOnlyFolder {
public:
    // Empty Path() when this machine allows neither.
    explicit ReadOnlyFolder(const QString& path, bool withCommSet) : path_(path)
    {
        if (!QDir().mkpath(path)) return;
        if (::geteuid() != 0) {
            if (withCommSet && !WriteCommSet()) return;
            if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner)) return;
            ready_ = true;
            return;
        }
        const QByteArray where = path.toLocal8Bit();
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0) return;
        mounted_ = true;
        if (withCommSet && !WriteCommSet()) return;
        ready_ = ::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (mounted_) ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Ready() const { return ready_; }
    QString Path() const { return path_; }

private:
    bool WriteCommSet()
    {
        QFile file(QDir(path_).filePath("comm.set"));
        return file.open(QIODevice::WriteOnly) && file.write("3,9600\r\n") == 8;
    }

    QString path_;
    bool mounted_ = false;
    bool ready_ = false;
};

class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", base_.filePath("config").toLocal8Bit());
        QCoreApplication::setApplicationName("qh7421d");
    }
    void TearDown() override
    {
        if (oldConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    }
    QString UserConfig() const { return base_.filePath("config/qh7421d"); }
    QString Path(const char* name) const { return base_.filePath(name); }

    QTemporaryDir base_;
    QByteArray oldConfigHome_;
};

TEST_F(SettingsFolderTest, AWritableProgramFolderKeepsTheSettingsWithOrWithoutCommSet)
{
    const QString empty = Path("portable");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_EQ(SettingsFolder(empty), empty);

    const QString used = Path("used");
    ASSERT_TRUE(QDir().mkpath(used));
    QFile file(QDir(used).filePath("comm.set"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(SettingsFolder(used), used);
}

TEST_F(SettingsFolderTest, AReadOnlyProgramFolderWithCommSetStillHoldsTheSettings)
{
    ReadOnlyFolder folder(Path("usr-bin-with-comm-set"), true);
    if (!folder.Ready()) GTEST_SKIP() << "no read-only folder can be made here (" << std::strerror(errno) << ")";
    ASSERT_FALSE(QFileInfo(folder.Path()).isWritable());
    EXPECT_EQ(SettingsFolder(folder.Path()), folder.Path());
}

TEST_F(SettingsFolderTest, AReadOnlyProgramFolderWithoutCommSetSendsTheSettingsToTheUsersConfigFolder)
{
    ReadOnlyFolder folder(Path("usr-bin"), false);
    if (!folder.Ready()) GTEST_SKIP() << "no read-only folder can be made here (" << std::strerror(errno) << ")";
    ASSERT_FALSE(QFileInfo(folder.Path()).isWritable());
    EXPECT_EQ(SettingsFolder(folder.Path()), UserConfig());
    // Only named, not made: the window creates it when it starts.
    EXPECT_FALSE(QFileInfo::exists(UserConfig()));
}

// A prefix laid out as the package installs it, in a folder this user (root
// in CI, who may write anywhere) can write: the package's mark decides.
TEST_F(SettingsFolderTest, AnInstalledProgramKeepsItsSettingsInTheUsersConfigFolderThoughItCouldWriteBesideItself)
{
    const QString bin = Path("prefix/usr/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFileInfo(bin).isWritable());
    EXPECT_EQ(SettingsFolder(bin), bin) << "without the mark it is a copy of the programs";

    const QString mark = QDir::cleanPath(QDir(bin).filePath(QString::fromLatin1(qh::kInstalledMarker)));
    EXPECT_EQ(mark, Path("prefix/usr/share/qh7421d/installed"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mark).path()));
    QFile file(mark);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(SettingsFolder(bin), UserConfig());

    // A comm.set left there by an earlier version run as root changes nothing.
    QFile old(QDir(bin).filePath("comm.set"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    EXPECT_EQ(SettingsFolder(bin), UserConfig());
    // The same programs copied elsewhere keep theirs beside them.
    const QString copy = Path("copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    EXPECT_EQ(SettingsFolder(copy), copy);
}

TEST_F(SettingsFolderTest, AMissingProgramFolderSendsTheSettingsToTheUsersConfigFolder)
{
    EXPECT_EQ(SettingsFolder(Path("gone")), UserConfig());
}

}  // namespace
