// Each entry of the port list names, in its tooltip, the device it leads to.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/list_box.h"
#include "test_startup_support.h"

namespace qh::test {
namespace {

QString ToolTip(const frmMain& window, int port) { return window.Combo1->itemData(port - 1, Qt::ToolTipRole).toString(); }

#ifdef Q_OS_UNIX
TEST(PortToolTips, NameTheLinkedDeviceOrTheSystemDefaultWhileTheTextsStayCom1ToCom16) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("ports"));
    const QString ports = QDir(dir.path()).filePath("ports");
    ASSERT_TRUE(QFile::link("/dev/null", ports + "/COM3"));
    ASSERT_TRUE(QFile::link("/dev/serial/by-id/usb-not-plugged-in", ports + "/COM5"));  // missing device
    ASSERT_TRUE(QFile::link("../elsewhere/tty", ports + "/COM16"));                     // relative target
    Rig rig(dir.path());
    const frmMain& w = *rig.window;

    const struct {
        int port;
        QString tip;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {2, "/dev/ttyS1"},
        {3, "/dev/null"},
        {5, "/dev/serial/by-id/usb-not-plugged-in"},
        {15, "/dev/ttyS14"},
        {16, QDir::cleanPath(dir.path() + "/elsewhere/tty")},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolTip(w, c.port), c.tip) << "COM" << c.port;

    ASSERT_EQ(w.Combo1->ListCount(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.Combo1->List(i), QStringLiteral("COM%1").arg(i + 1));
    EXPECT_EQ(w.Combo1->ListIndex(), -1);
    EXPECT_TRUE(rig.comm->calls.isEmpty()) << "naming devices must not touch the serial control";
}

TEST(PortToolTips, AreBroughtUpToDateWhenTheListDropsDown) {
    QTemporaryDir dir;
    Rig rig(dir.path());
    const frmMain& w = *rig.window;
    EXPECT_EQ(ToolTip(w, 2), "/dev/ttyS1");

    ASSERT_TRUE(QDir(dir.path()).mkpath("ports"));
    ASSERT_TRUE(QFile::link("/dev/zero", QDir(dir.path()).filePath("ports/COM2")));
    w.Combo1->showPopup();
    w.Combo1->hidePopup();
    EXPECT_EQ(ToolTip(w, 2), "/dev/zero");
    // Dropping the list down is no pick: nothing selected, no Click.
    EXPECT_EQ(w.Combo1->ListIndex(), -1);
    EXPECT_TRUE(rig.comm->calls.isEmpty());
}
#endif

}  // namespace
}  // namespace qh::test
