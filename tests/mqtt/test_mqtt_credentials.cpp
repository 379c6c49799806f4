// The password file: its first line, and a warning when others can get at it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "mqtt/mqtt_credentials.h"

namespace qh {
namespace {

TEST(PasswordFile, AFileOthersCanReadOrChangeIsWarnedAboutWithItsNameAndTheFix) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mqtt-password"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret\n");
    file.close();
    const struct {
        QFileDevice::Permissions mode;
        bool warned;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, false},                              // 0600
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, false},     // 0640, the service's
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther, true},      // 0604
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, true},       // 0444
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther, true},     // 0602
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        const std::optional<QString> warning = PasswordFileWarning(path, QStringLiteral("--mqtt-password-file"));
        EXPECT_EQ(warning.has_value(), c.warned) << int(c.mode);
        if (warning) {
            EXPECT_TRUE(warning->startsWith(QStringLiteral("--mqtt-password-file: "))) << warning->toStdString();
            EXPECT_TRUE(warning->contains(QStringLiteral("chmod o-rwx '%1'").arg(path))) << warning->toStdString();
            EXPECT_FALSE(warning->contains(QStringLiteral("secret")));
        }
        // Warned or not, the password is read.
        const Result<QByteArray, Failure> password = ReadPasswordFile(path, QStringLiteral("--mqtt-password-file"));
        ASSERT_TRUE(password);
        EXPECT_EQ(*password, QByteArray("secret"));
    }
}

}  // namespace
}  // namespace qh
