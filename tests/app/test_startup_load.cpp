// Start-up: comm.set read into the window state, the serial control
// prepared, the saved rate and port selected and the port opened.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <optional>

#include "app/list_box.h"
#include "test_startup_support.h"

namespace qh::test {
namespace {

QString StartupError(int port) { return Tr("请检查串口端口,串口端口%1无法打开!").arg(port); }

struct LoadCase {
    const char* name;
    std::optional<QByteArray> file;  // nullopt: no comm.set
    std::set<int> refusedPorts;
    std::set<QString> refuse;
    // expected
    std::optional<int> errorPort;  // the start-up message with this number
    int commNum;
    int commRate;
    bool portReady;
    int portIndex;  // Combo1
    int rateIndex;  // Combo2
    const char* stationId;
    bool open;
};

QByteArray Repeat(char c, int n) { return QByteArray(n, c); }

const LoadCase kLoadCases[] = {
    {"Normal", QByteArray("3,9600\r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"Missing", std::nullopt, {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"Empty", QByteArray(""), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"OneField", QByteArray("3"), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"OneFieldLine", QByteArray("3\r\n"), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"EmptyBaudAfterComma", QByteArray("3,"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"EmptyBaudLine", QByteArray("3,\r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"ZeroBaud", QByteArray("3,0\r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"LettersPort", QByteArray("abc,9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"LettersBaud", QByteArray("3,abc\r\n"), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"PortBeyond16Bits", QByteArray("99999,9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"BaudBeyond16Bits", QByteArray("3,99999\r\n"), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"PortBelow16Bits", QByteArray("-40000,9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"BaudBelow16Bits", QByteArray("3,-40000\r\n"), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"EmptyPort", QByteArray(",9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"DecimalPort", QByteArray("3.5,9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"BlankInsteadOfComma", QByteArray("3 9600\r\n"), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"HugeDigits", Repeat('7', 1 << 20), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"HugeBlanksFirst", Repeat(' ', 1 << 20) + "3,9600\r\n", {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"HugeTail", QByteArray("3,9600\r\n") + Repeat('x', 1 << 20), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"Binary", QByteArray("\x00\xff\x03,\x80\x00", 6), {}, {}, 0, 0, 0, false, -1, -1, "2", false},
    {"BinaryBaud", QByteArray("3,\x01\xfe", 4), {}, {}, 3, 3, 0, false, -1, -1, "2", false},
    {"NoLineEnd", QByteArray("3,9600"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"Blanks", QByteArray(" 3 , 9600 \r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"Tabs", QByteArray("\t3\t,\t9600\t\r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"Signs", QByteArray("+3,-0\r\n"), {}, {}, std::nullopt, 3, 9600, true, 2, 1, "1", true},
    {"LeadingZeros", QByteArray("003,04800\r\n"), {}, {}, std::nullopt, 3, 4800, true, 2, 0, "1", true},
    {"ExtraFieldIgnored", QByteArray("16,14400,junk\r\nmore\r\n"), {}, {}, std::nullopt, 16, 14400, true, 15, 2, "1", true},
    {"FieldsOnTwoLines", QByteArray("3\r\n19200\r\n"), {}, {}, std::nullopt, 3, 19200, true, 2, 3, "1", true},
    {"LfOnly", QByteArray("1,19200\n"), {}, {}, std::nullopt, 1, 19200, true, 0, 3, "1", true},
    {"RateNotListed", QByteArray("3,1200\r\n"), {}, {}, std::nullopt, 3, 1200, true, 2, -1, "1", true},
    {"PortBeyondList", QByteArray("20,9600\r\n"), {}, {}, std::nullopt, 20, 9600, false, -1, 1, "1", false},
    {"PortRefused", QByteArray("7,9600\r\n"), {7}, {}, 7, 7, 9600, false, -1, -1, "1", false},
    {"SettingsRefused", QByteArray("3,9600\r\n"), {}, {"Settings"}, 3, 3, 9600, false, -1, -1, "1", false},
    {"RThresholdRefused", QByteArray("3,9600\r\n"), {}, {"RThreshold"}, 3, 3, 9600, false, -1, -1, "1", false},
};

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, StateAndMessage) {
    const LoadCase& c = GetParam();
    Rig rig;
    if (c.file) rig.WriteCommSet(*c.file);
    rig.comm->refusedPorts = c.refusedPorts;
    rig.comm->refuse = c.refuse;

    rig.window->Form_Load();
    frmMain& w = *rig.window;

    if (c.errorPort) {
        ASSERT_EQ(rig.shown->size(), 1u);
        EXPECT_EQ(rig.shown->at(0).text, StartupError(*c.errorPort));
        EXPECT_EQ(rig.shown->at(0).title, Tr("KWPN系统出错提示"));
        EXPECT_EQ(rig.shown->at(0).icon, MessageIcon::None);
    } else {
        EXPECT_TRUE(rig.shown->empty()) << rig.shown->at(0).text.toStdString();
    }
    EXPECT_EQ(w.CommNum, c.commNum);
    EXPECT_EQ(w.CommRate, c.commRate);
    EXPECT_EQ(w.PortReady, c.portReady);
    EXPECT_EQ(w.Combo1->ListIndex(), c.portIndex);
    EXPECT_EQ(w.Combo2->ListIndex(), c.rateIndex);
    EXPECT_EQ(w.txtStationID->text(), QString::fromUtf8(c.stationId));
    EXPECT_EQ(rig.comm->portOpen, c.open);
    if (c.open) {
        EXPECT_EQ(rig.comm->port, c.commNum);
        EXPECT_EQ(rig.comm->settings, QStringLiteral("%1,N,8,1").arg(c.commRate));
        EXPECT_EQ(rig.comm->rThreshold, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(CommSet, LoadTable, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Load, SerialCallsInOrder) {
    Rig rig;
    rig.WriteCommSet("3,9600\r\n");
    rig.window->Form_Load();
    const QStringList expected = {
        "CommPort=3", "InputMode=1", "InputLen=0", "InBufferCount=0", "OutBufferCount=0", "SThreshold=0",
        "RThreshold=1", "Settings=9600,N,8,1",
        // Combo1_Click, raised by selecting the saved port
        "CommPort=3", "Settings=9600,N,8,1", "PortOpen=true", "RThreshold=1", "InputMode=1",
    };
    EXPECT_EQ(rig.comm->calls, expected);
}

TEST(Load, FailureMessageComesBeforeTheWindowAndBeforeAnySerialCall) {
    Rig rig;  // no comm.set
    rig.window->Form_Load();
    ASSERT_EQ(rig.shown->size(), 1u);
    const StartupBox& box = rig.shown->at(0);
    EXPECT_FALSE(box.windowVisible);
    EXPECT_TRUE(box.messageOpen);
    EXPECT_TRUE(box.callsBefore.isEmpty());
    EXPECT_FALSE(rig.window->MessageOpen());
}

TEST(Load, RefusedPortStopsBeforeThePreparation) {
    Rig rig;
    rig.WriteCommSet("7,9600\r\n");
    rig.comm->refusedPorts = {7};
    rig.window->Form_Load();
    EXPECT_EQ(rig.comm->calls, QStringList{"CommPort=7"});
}

TEST(Load, ReadsTheFileBesideTheProgramNotTheCurrentFolder) {
    Rig rig;
    rig.WriteCommSet("5,4800\r\n");
    QTemporaryDir elsewhere;
    {
        QFile other(QDir(elsewhere.path()).filePath("comm.set"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("2,19200\r\n");
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    rig.window->Form_Load();
    QDir::setCurrent(before);
    EXPECT_EQ(rig.window->CommNum, 5);
    EXPECT_EQ(rig.window->CommRate, 4800);
}

TEST(Load, WindowAfterAGoodStartUp) {
    Rig rig;
    rig.WriteCommSet("3,9600\r\n");
    rig.window->Form_Load();
    frmMain& w = *rig.window;
    EXPECT_EQ(w.FrontLamp(), w.imgNotConnected);
    EXPECT_EQ(w.lblCounter->text(), "0");
    EXPECT_EQ(w.lblErrCounter->text(), "0");
    EXPECT_EQ(w.txtValue[0]->text(), "0");
    EXPECT_EQ(w.txtValue[1]->text(), "0");
    EXPECT_TRUE(w.txtState->toPlainText().isEmpty());
    EXPECT_TRUE(w.txtCommand->text().isEmpty());
    EXPECT_EQ(w.Combo1->currentText(), "COM3");
    EXPECT_EQ(w.Combo2->currentText(), "9600");
    EXPECT_EQ(w.ReplyKind, 0);
    EXPECT_EQ(w.ErrCount, 0);
}

TEST(Load, UnselectedListsKeepTheirTexts) {
    Rig rig;  // no comm.set
    rig.window->Form_Load();
    EXPECT_EQ(rig.window->Combo1->ListIndex(), -1);
    EXPECT_EQ(rig.window->Combo1->placeholderText(), "COM4");
    EXPECT_EQ(rig.window->Combo2->ListIndex(), -1);
    EXPECT_EQ(rig.window->Combo2->placeholderText(), "19200");
}

}  // namespace
}  // namespace qh::test
