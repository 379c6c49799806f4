#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ports/port_map.h"

namespace {

using qh::DeviceForPort;

class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("ports"));
    }
    QString Mapped(int port) const { return dir_.filePath(QStringLiteral("ports/COM%1").arg(port)); }

    QTemporaryDir dir_;
};

TEST_F(PortMapTest, UnmappedPortsFallBackToTtyS)
{
    const struct { int port; const char* device; } cases[] = {
        {1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {16, "/dev/ttyS15"}, {255, "/dev/ttyS254"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceForPort(c.port, dir_.path()), QString::fromLatin1(c.device)) << c.port;
}

TEST_F(PortMapTest, LinkInPortsFolderWins)
{
    ASSERT_TRUE(QFile::link("/dev/null", Mapped(3)));
    EXPECT_EQ(DeviceForPort(3, dir_.path()), Mapped(3));
    // Only the linked number is redirected.
    EXPECT_EQ(DeviceForPort(4, dir_.path()), QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(DeviceForPort(13, dir_.path()), QStringLiteral("/dev/ttyS12"));
}

TEST_F(PortMapTest, DanglingLinkStaysMappedInsteadOfReachingAnotherDevice)
{
    ASSERT_TRUE(QFile::link(dir_.filePath("gone"), Mapped(1)));
    EXPECT_EQ(DeviceForPort(1, dir_.path()), Mapped(1));
}

TEST_F(PortMapTest, MissingProgramFolderFallsBack)
{
    EXPECT_EQ(DeviceForPort(5, dir_.filePath("nowhere")), QStringLiteral("/dev/ttyS4"));
}

}  // namespace
