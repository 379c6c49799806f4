// The port list's Click and "保存设置": closing, reopening, the rate they
// use, their best-effort steps and the settings file they write.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <csignal>
#include <optional>
#include <sys/resource.h>

#include "app/list_box.h"
#include "test_startup_support.h"

namespace qh::test {
namespace {

// Source texts of the boxes checked below, compared through Tr(): settings saved, saving failed
// because comm.set cannot be written, and please choose a port.
const char* const kSaved = "串口设置保存成功";
const char* const kSaveFailed = "串口设置保存失败：无法写入 comm.set 文件!";
const char* const kChoosePort = "请选择端口";

// SelectIndex() raises Click, while setCurrentIndex() in the SaveClick tests moves the selection
// silently. List index n stands for port n+1, so index 2 picks COM3, the port that StartFrom()
// left open. The handler does not skip a port that is already open.
TEST(Combo1Click, PickingTheOpenPortClosesAndReopensIt) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo1->SelectIndex(2);
    // The order matters: the port is closed before its number and settings change, and the receive
    // threshold and input mode follow the open.
    const QStringList expected = {"PortOpen=false", "CommPort=3", "Settings=9600,N,8,1", "PortOpen=true",
                                  "RThreshold=1", "InputMode=1"};
    EXPECT_EQ(rig.comm->calls, expected);
    EXPECT_TRUE(rig.comm->portOpen);
    EXPECT_TRUE(rig.shown->empty());
}

TEST(Combo1Click, UsesTheRateReadOrSavedNotTheBaudList) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo2->SelectIndex(0);  // "4800": no handler reacts
    EXPECT_TRUE(rig.comm->calls.isEmpty());
    // Index 1 gives port 2. The rate is still the 9600 read from the file, although the baud list
    // now stands at 4800.
    rig.window->Combo1->SelectIndex(1);
    EXPECT_EQ(rig.comm->port, 2);
    EXPECT_EQ(rig.comm->settings, "9600,N,8,1");
    EXPECT_EQ(rig.window->CommNum, 2);
    EXPECT_EQ(rig.window->CommRate, 9600);
}

TEST(Combo1Click, NothingSelectedClosesThePortAndAsksForOne) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo1->SelectIndex(-1);
    // The close comes before the selection is looked at, so the old port is already shut when the
    // box asks for a port.
    EXPECT_EQ(rig.comm->calls, QStringList{"PortOpen=false"});
    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kChoosePort));
    EXPECT_EQ(rig.shown->at(0).title, QString());  // the program's title
    EXPECT_TRUE(rig.window->PortReady);           // unchanged
}

TEST(Combo1Click, AFailedOpenIsNotReportedAndLeavesThePortReady) {
    Rig rig;
    rig.StartFrom("20,9600\r\n");  // no port opened at start
    ASSERT_FALSE(rig.window->PortReady);
    // Index 4 below is port 5, the one the fake will not open.
    rig.comm->unopenablePorts = {5};
    rig.window->Combo1->SelectIndex(4);
    EXPECT_FALSE(rig.comm->portOpen);
    // PortReady goes from false to true although the open failed: it tells that the handler ran
    // through its steps, not that the port is open. Check portOpen for that.
    EXPECT_TRUE(rig.window->PortReady);
    EXPECT_TRUE(rig.shown->empty());
    // With no port open there is no close to record, so the first three calls are CommPort,
    // Settings and PortOpen=true. The two after them show that a failed open does not end the
    // sequence.
    EXPECT_EQ(rig.comm->calls.mid(3), (QStringList{"RThreshold=1", "InputMode=1"}));
}

TEST(Combo1Click, APortTheControlRefusesLeavesTheOldNumber) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    // Port 4 (index 3) is refused, so the control keeps 3. CommNum must follow the control and not
    // the list, and the old port is opened again.
    rig.comm->refusedPorts = {4};
    rig.window->Combo1->SelectIndex(3);
    EXPECT_EQ(rig.window->CommNum, 3);  // read back from the control
    EXPECT_TRUE(rig.comm->portOpen);
    EXPECT_TRUE(rig.window->PortReady);
}

TEST(Combo1Click, AfterAMissingFileThePortGetsRateZero) {
    Rig rig;
    rig.window->Form_Load();  // no comm.set
    rig.comm->ClearCalls();
    rig.window->Combo1->SelectIndex(1);
    // Nothing was open, so call 0 is CommPort and call 1 the settings. No rate was read or saved,
    // which leaves 0 in the string.
    EXPECT_EQ(rig.comm->calls.at(1), "Settings=0,N,8,1");
    EXPECT_TRUE(rig.window->PortReady);
}

TEST(Combo1Click, EveryRefusedStepIsSkipped) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    // The refusals must not shorten the sequence: the calls expected are the same as for a port
    // that accepts them. What does end it early is a port that still reports open, see
    // PortStillOpenEndsQuietly.
    rig.comm->refuse = {"CommPort", "Settings", "PortOpen", "RThreshold", "InputMode"};
    rig.window->Combo1->SelectIndex(5);
    const QStringList expected = {"PortOpen=false", "CommPort=6", "Settings=9600,N,8,1", "PortOpen=true",
                                  "RThreshold=1", "InputMode=1"};
    EXPECT_EQ(rig.comm->calls, expected);
    EXPECT_TRUE(rig.window->PortReady);
    EXPECT_TRUE(rig.shown->empty());
}

TEST(SaveClick, WritesTheExactBytesAndReportsSuccess) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo1->setCurrentIndex(4);  // COM5, without raising Click
    rig.window->Combo2->setCurrentIndex(3);  // 19200
    rig.window->cmdCom->click();

    // The bytes spell "5,19200" and CR LF: port number, comma, rate, with no spaces or quotes.
    EXPECT_EQ(rig.CommSetBytes(), QByteArray::fromHex("352C31393230300D0A"));
    const QStringList expected = {"PortOpen=false", "CommPort=5", "Settings=19200,N,8,1", "PortOpen=true",
                                  "RThreshold=1", "InputMode=1"};
    EXPECT_EQ(rig.comm->calls, expected);
    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kSaved));
    EXPECT_EQ(rig.shown->at(0).title, Tr("系统提示"));
    EXPECT_EQ(rig.shown->at(0).icon, MessageIcon::None);
    EXPECT_EQ(rig.window->CommNum, 5);
    EXPECT_EQ(rig.window->CommRate, 19200);
}

TEST(SaveClick, SavedFileIsReadBackAtTheNextStart) {
    QTemporaryDir dir;
    {
        // The first window is gone before the second starts in the same folder, so comm.set is
        // what carries the choice over. Index 15 is COM16 and index 2 is 14400.
        Rig first(dir.path());
        first.StartFrom("3,9600\r\n");
        first.window->Combo1->setCurrentIndex(15);
        first.window->Combo2->setCurrentIndex(2);
        first.window->cmdCom_Click();
    }
    Rig second(dir.path());
    second.window->Form_Load();
    EXPECT_EQ(second.window->Combo1->currentText(), "COM16");
    EXPECT_EQ(second.window->Combo2->currentText(), "14400");
    EXPECT_TRUE(second.comm->portOpen);
}

// The rate on screen is the one saved and applied: with nothing selected the
// baud list shows its empty text, 19200 (once 4800, its first entry, was
// saved instead, and the first query at the rate on screen failed).
TEST(SaveClick, NoRateSelectedSavesAndAppliesTheRateTheListShows) {
    // Both cases reach the save with no baud entry selected, one because there is no file, the
    // other because 2400 is not in the list. Port index 1 then gives "2,19200" in both.
    struct Case {
        const char* name;
        std::optional<QByteArray> commSet;  // none: a first start
        QByteArray saved;
    } cases[] = {
        {"first start", std::nullopt, "2,19200\r\n"},
        {"a saved rate the list does not hold", QByteArray("3,2400\r\n"), "2,19200\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.commSet)
            rig.StartFrom(*c.commSet);
        else
            rig.window->Form_Load();  // no comm.set: both lists unselected
        rig.shown->clear();
        rig.window->Combo1->setCurrentIndex(1);
        // Preconditions: without them the test could pass on a rate that was really selected.
        ASSERT_EQ(rig.window->Combo2->ListIndex(), -1);
        ASSERT_EQ(rig.window->Combo2->EmptyText(), "19200");
        rig.window->cmdCom_Click();
        EXPECT_EQ(rig.comm->settings, "19200,N,8,1");
        EXPECT_EQ(rig.window->CommRate, 19200);
        EXPECT_EQ(rig.CommSetBytes(), c.saved);
        EXPECT_TRUE(rig.window->PortReady);
    }
}

TEST(SaveClick, NoPortSelectedClosesAndSavesNothing) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo1->setCurrentIndex(-1);
    rig.window->cmdCom_Click();
    // The handler stops after the close, so the file keeps its old line while the port is left
    // shut.
    EXPECT_EQ(rig.comm->calls, QStringList{"PortOpen=false"});
    EXPECT_FALSE(rig.comm->portOpen);
    EXPECT_EQ(rig.CommSetBytes(), QByteArray("3,9600\r\n"));
    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kChoosePort));
    EXPECT_EQ(rig.shown->at(0).title, QString());
    EXPECT_TRUE(rig.window->PortReady);
}

TEST(SaveClick, AFailedOpenStillSaves) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.comm->unopenablePorts = {7};
    rig.window->Combo1->setCurrentIndex(6);
    rig.window->cmdCom_Click();
    EXPECT_FALSE(rig.comm->portOpen);
    EXPECT_TRUE(rig.window->PortReady);
    // The rate is the 9600 selected at the start. The file records what was chosen, not what could
    // be opened, and the success box appears all the same.
    EXPECT_EQ(rig.CommSetBytes(), QByteArray("7,9600\r\n"));
    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kSaved));
}

// A control whose port cannot be closed, for the "still in use" path.
class StuckOpenComm final : public CommControl {
public:
    // Holds the state and the call record; the overrides forward to it, apart from the close and
    // the error text.
    FakeCommControl inner;
    bool SetCommPort(int p) override { return inner.SetCommPort(p); }
    int CommPort() const override { return inner.CommPort(); }
    bool SetSettings(const QString& s) override { return inner.SetSettings(s); }
    QString Settings() const override { return inner.Settings(); }
    bool PortOpen() const override { return inner.PortOpen(); }
    // A close is recorded but refused, and inner.portOpen stays true, so the window sees the port
    // as still open when it checks. Opening is passed on as usual.
    bool SetPortOpen(bool open) override {
        if (!open) {
            inner.calls << "PortOpen=false";
            return false;
        }
        return inner.SetPortOpen(open);
    }
    bool SetInputMode(int m) override { return inner.SetInputMode(m); }
    bool SetInputLen(int n) override { return inner.SetInputLen(n); }
    int InBufferCount() const override { return inner.InBufferCount(); }
    bool SetInBufferCount(int n) override { return inner.SetInBufferCount(n); }
    int OutBufferCount() const override { return inner.OutBufferCount(); }
    bool SetOutBufferCount(int n) override { return inner.SetOutBufferCount(n); }
    bool SetSThreshold(int n) override { return inner.SetSThreshold(n); }
    bool SetRThreshold(int n) override { return inner.SetRThreshold(n); }
    int RThreshold() const override { return inner.RThreshold(); }
    bool Output(const QByteArray& b) override { return inner.Output(b); }
    QByteArray Input() override { return inner.Input(); }
    int CommEvent() const override { return inner.CommEvent(); }
    QString errorString() const override { return {}; }
};

TEST(SaveClick, PortStillOpenIsReportedAndNothingSaved) {
    EnsureApp();
    QTemporaryDir dir;
    auto* comm = new StuckOpenComm;
    // Shared, because the window takes the recorder itself and the test still has to read the
    // boxes afterwards.
    auto shown = std::make_shared<std::vector<StartupBox>>();
    frmMain window(comm, std::make_unique<RecordingBoxes>(shown, &comm->inner), dir.path());
    // Set directly so that it leaves no entry in calls. Form_Load() is not run here, so PortReady
    // is still false and no rate has been read.
    comm->inner.portOpen = true;
    window.Combo1->setCurrentIndex(2);
    window.cmdCom_Click();

    // The sequence ends after Settings: there is no PortOpen=true and no threshold or input mode.
    // The 19200 is the baud list's empty text, as no rate is selected.
    EXPECT_EQ(comm->inner.calls,
              (QStringList{"PortOpen=false", "CommPort=3", "Settings=19200,N,8,1"}));
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(shown->at(0).text, Tr("所选的串行端口已被其他设备所使用!"));
    EXPECT_EQ(shown->at(0).title, Tr("系统信息"));
    EXPECT_EQ(shown->at(0).icon, MessageIcon::Exclamation);
    EXPECT_FALSE(window.PortReady);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("comm.set")));
}

TEST(Combo1Click, PortStillOpenEndsQuietly) {
    EnsureApp();
    QTemporaryDir dir;
    auto* comm = new StuckOpenComm;
    auto shown = std::make_shared<std::vector<StartupBox>>();
    frmMain window(comm, std::make_unique<RecordingBoxes>(shown, &comm->inner), dir.path());
    comm->inner.portOpen = true;
    window.Combo1->SelectIndex(2);
    // Same stop as for the save, but without a box. Click takes the stored rate, still 0 here,
    // where the save takes the one on screen.
    EXPECT_EQ(comm->inner.calls, (QStringList{"PortOpen=false", "CommPort=3", "Settings=0,N,8,1"}));
    EXPECT_TRUE(shown->empty());
    EXPECT_FALSE(window.PortReady);
}

// Ways a program folder can refuse comm.set even to root.
enum class Unwritable { PathIsAFolder, FolderMissing };

class SaveFailure : public ::testing::TestWithParam<Unwritable> {};

TEST_P(SaveFailure, IsReportedInsteadOfSuccess) {
    QTemporaryDir base;
    QString programDir = base.path();
    if (GetParam() == Unwritable::PathIsAFolder) {
        // A folder already holds the name comm.set, so no file can be written under it. In the
        // other case the program folder itself does not exist.
        ASSERT_TRUE(QDir(base.path()).mkdir("comm.set"));
    } else {
        programDir = QDir(base.path()).filePath("gone");
    }
    Rig rig(programDir);
    rig.window->Combo1->setCurrentIndex(4);
    rig.window->Combo2->setCurrentIndex(3);
    rig.window->cmdCom_Click();

    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kSaveFailed));
    EXPECT_EQ(rig.shown->at(0).title, Tr("系统提示"));
    // Everything else as after a good save.
    EXPECT_TRUE(rig.comm->portOpen);
    // A failed write does not undo the port: the new number and rate are applied and stay in use.
    EXPECT_TRUE(rig.window->PortReady);
    EXPECT_EQ(rig.window->CommNum, 5);
    EXPECT_EQ(rig.window->CommRate, 19200);
}

INSTANTIATE_TEST_SUITE_P(Folder, SaveFailure,
                         ::testing::Values(Unwritable::PathIsAFolder, Unwritable::FolderMissing),
                         [](const auto& info) {
                             // Names the cases in the test output instead of numbering them; gtest
                             // requires these names to be unique.
                             return info.param == Unwritable::PathIsAFolder ? "PathIsAFolder" : "FolderMissing";
                         });

// A full disk, made with a file-size limit of 4 bytes: the old file must survive whole.
TEST(SaveClick, FullDiskLeavesTheOldFileWhole) {
    Rig rig;
    rig.StartFrom("3,9600\r\n");
    rig.window->Combo1->setCurrentIndex(4);
    rig.window->Combo2->setCurrentIndex(3);

    // Going over the limit raises SIGXFSZ, which would end the test process by default. Ignored,
    // it lets the write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // The new line "5,19200" with CR LF takes 9 bytes, so it cannot fit in 4. Only the soft limit
    // is lowered, which lets the process raise it again.
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    rig.window->cmdCom_Click();
    // The limit holds for the whole process, so it is lifted right after the click, before the
    // checks and later tests write files of their own.
    setrlimit(RLIMIT_FSIZE, &old);

    // The old line is 8 bytes, itself over the limit, so finding it complete shows that it was not
    // truncated or rewritten in place.
    EXPECT_EQ(rig.CommSetBytes(), QByteArray("3,9600\r\n"));
    ASSERT_EQ(rig.shown->size(), 1u);
    EXPECT_EQ(rig.shown->at(0).text, Tr(kSaveFailed));
    EXPECT_EQ(QDir(rig.window->ProgramDir()).entryList(QDir::Files), QStringList{"comm.set"});  // no temp left
}

}  // namespace
}  // namespace qh::test
