// Start-up through the real serial control: the simulated sensor on a
// pseudo-terminal mapped as ports/COM3 in a program folder of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "app/list_box.h"
#include "app/message_boxes.h"
#include "serial/serial_comm_control.h"
#include "tests/support/build_paths.h"

namespace qh {
namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class Boxes final : public MessageBoxes {
public:
    explicit Boxes(std::shared_ptr<QStringList> texts) : texts_(std::move(texts)) {}
    void Show(QWidget*, const QString& text, const QString&, MessageIcon) override { *texts_ << text; }

private:
    std::shared_ptr<QStringList> texts_;
};

// Spins the event loop until the condition holds or 5 s have passed.
template <typename Condition>
bool WaitFor(Condition condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class RealPort : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess sim;
    std::shared_ptr<QStringList> shown = std::make_shared<QStringList>();
    std::unique_ptr<frmMain> window;

    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(QDir(dir.path()).mkdir("ports"));
        const QString link = QDir(dir.path()).filePath("ports/COM3");
        sim.start(QString::fromUtf8(qh::built::SimProgram()), {"--link", link, "--fixed"});
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        EXPECT_TRUE(sim.readLine().startsWith("/dev/"));  // the pty it serves
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(link); }));
        window = std::make_unique<frmMain>(new SerialCommControl(dir.path()), std::make_unique<Boxes>(shown),
                                           dir.path());
    }
    void TearDown() override {
        window.reset();
        sim.terminate();
        if (!sim.waitForFinished(5000)) sim.kill();
    }
    void WriteCommSet(const QByteArray& bytes) {
        QFile file(QDir(dir.path()).filePath("comm.set"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(RealPort, StartUpOpensTheSavedPortAndAMeasurementComesBack) {
    WriteCommSet("3,9600\r\n");
    window->Form_Load();
    EXPECT_TRUE(shown->isEmpty());
    EXPECT_TRUE(window->PortReady);
    EXPECT_TRUE(window->MSComm1->PortOpen());
    EXPECT_EQ(window->Combo1->currentText(), "COM3");
    EXPECT_EQ(window->Combo2->currentText(), "9600");
    EXPECT_EQ(window->txtStationID->text(), "1");

    window->comDoOnce->click();
    ASSERT_TRUE(WaitFor([&] { return window->txtValue[1]->text() != "0"; })) << window->txtState->toPlainText().toStdString();
    EXPECT_EQ(window->txtValue[0]->text(), "25.30");
    EXPECT_EQ(window->txtValue[1]->text(), "45.00");
    EXPECT_EQ(window->FrontLamp(), window->imgConnected);
    EXPECT_TRUE(window->txtState->toPlainText().startsWith(" 01 03 04"));
}

TEST_F(RealPort, AnUnmappedPortFailsQuietlyAndSavingReopens) {
    WriteCommSet("3,9600\r\n");
    window->Form_Load();
    window->Combo1->SelectIndex(8);  // COM9: nothing mapped there
    EXPECT_FALSE(window->MSComm1->PortOpen());
    EXPECT_TRUE(window->PortReady);
    EXPECT_TRUE(shown->isEmpty());

    window->Combo1->setCurrentIndex(2);
    window->Combo2->setCurrentIndex(3);
    window->cmdCom->click();
    EXPECT_TRUE(window->MSComm1->PortOpen());
    EXPECT_EQ(*shown, QStringList{QStringLiteral("串口设置保存成功")});
    QFile saved(QDir(dir.path()).filePath("comm.set"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("3,19200\r\n"));
}

}  // namespace
}  // namespace qh
