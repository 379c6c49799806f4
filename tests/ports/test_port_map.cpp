#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ports/port_map.h"

namespace {

// Where COMn leads, as shown (the device path, or a network line's name).
QString DeviceForPort(int port, const QString& programDir)
{
    return qh::ShownTarget(qh::EndpointForPort(port, programDir));
}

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

TEST_F(PortMapTest, ALinkNamingANetworkLineLeadsThere)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("rfc2217://10.0.0.5:2217"), Mapped(2)));
    const auto line = qh::EndpointForPort(2, dir_.path());
    ASSERT_TRUE(line);
    EXPECT_TRUE(qh::IsRemote(*line));
    EXPECT_EQ(qh::EndpointText(*line), "rfc2217://10.0.0.5:2217");
}

TEST_F(PortMapTest, MissingProgramFolderFallsBack)
{
    EXPECT_EQ(DeviceForPort(5, dir_.filePath("nowhere")), QStringLiteral("/dev/ttyS4"));
}

}  // namespace
