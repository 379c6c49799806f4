#pragma once
// The main window: its controls, its window state and its event handlers.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "protocol/frames.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace qh {

class CommControl;
class MessageBoxes;
class WindowSession;
class ListBox;
class CycleTimer;
class SlashLine;
enum class MessageIcon;

class frmMain : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of comm and boxes. programDir holds comm.set.
    frmMain(CommControl* comm, std::unique_ptr<MessageBoxes> boxes, QString programDir,
            QWidget* parent = nullptr);
    ~frmMain() override;

    // Event handlers. Form_Load is run by main() before the window is shown.
    void Form_Load();
    void Combo1_Click();
    void cmdCom_Click();
    void comDoOnce_Click();
    void cmdOneM_Click();
    void cmdStopOnce_Click();
    void Timer2_Timer();
    void MSComm1_OnComm();
    void cmdReadAdd_Click();
    void cmdChangeID_Click();

    // --- Controls (owned through Qt parents) ---
    QGroupBox* Frame8 = nullptr;
    QLineEdit* txtTAdj = nullptr;
    QLineEdit* txtHAdj = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;

    QGroupBox* Frame12 = nullptr;
    QPushButton* cmdReadAdd = nullptr;
    std::array<QLineEdit*, 2> txtSetID{};
    QPushButton* cmdChangeID = nullptr;
    QLabel* Label2_13 = nullptr;  // Label2(13)
    QLabel* Label2_7 = nullptr;   // Label2(7)

    QGroupBox* Frame1 = nullptr;
    QPlainTextEdit* txtState = nullptr;
    QLineEdit* txtCommand = nullptr;
    QLabel* Label7 = nullptr;

    QGroupBox* Frame5 = nullptr;
    ListBox* Combo1 = nullptr;
    QPushButton* cmdCom = nullptr;
    ListBox* Combo2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5_2 = nullptr;  // Label5(2)

    QGroupBox* Frame11 = nullptr;
    QLineEdit* txtTimerSet = nullptr;
    QPushButton* comDoOnce = nullptr;
    QPushButton* cmdOneM = nullptr;
    QPushButton* cmdStopOnce = nullptr;
    QLabel* Label8_4 = nullptr;  // Label8(4)

    QGroupBox* Frame2 = nullptr;
    QFrame* PictureShow = nullptr;
    std::array<QLineEdit*, 2> txtValue{};
    std::array<QLabel*, 4> lblDanWei{};

    QGroupBox* Frame10 = nullptr;
    QLineEdit* txtStationID = nullptr;
    QLineEdit* txtStartID = nullptr;
    QLineEdit* txtDataLength = nullptr;
    QLineEdit* txtFunID = nullptr;
    std::array<QLabel*, 4> Label8{};  // Label8(0) to Label8(3)

    QGroupBox* Frame6 = nullptr;
    QWidget* Picture2 = nullptr;
    QLabel* imgNotConnected = nullptr;
    QLabel* ImgYellow = nullptr;
    QLabel* imgConnected = nullptr;
    QLabel* lblCounter = nullptr;
    SlashLine* Line1 = nullptr;
    QLabel* lblErrCounter = nullptr;

    QLabel* Label4 = nullptr;

    CommControl* MSComm1 = nullptr;
    CycleTimer* Timer2 = nullptr;

    static constexpr std::int16_t kMeasurementReply = 1;
    static constexpr std::int16_t kAddressReply = 5;

    // --- Window state ---
    std::int16_t CommNum = 0;
    std::int16_t CommRate = 0;
    std::uint8_t HiByte = 0;
    std::uint8_t LoByte = 0;
    bool PortReady = false;
    QString CmdText;
    std::int16_t ReplyKind = 0;  // 0 nothing requested, kMeasurementReply, kAddressReply
    std::int16_t ReplyLen = 0;
    std::int32_t ErrCount = 0;

    // The lamp image in front (imgNotConnected, ImgYellow or imgConnected).
    QLabel* FrontLamp() const;
    // True while one of the program's message boxes is open.
    bool MessageOpen() const { return messageOpen_; }
    QString ProgramDir() const { return programDir_; }
    // The session's record, trend, log and their menu entries.
    WindowSession* Session() const { return session_; }

protected:
    // The session's menu: on the window's background and its read-outs, and
    // from the context-menu key.
    void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void ShowSessionMenu(const QPoint& globalPos, QWidget* over);
    void BuildControls();
    void OpenOnComm();
    bool TakeChosenPort();
    // Steps every request shares: empty the receive buffer and switch
    // receive events off; put the CRC into bytes 6 and 7 through HiByte and
    // LoByte; hand the frame to the control (false when it was not sent).
    void StopReceiving();
    void SealFrame(Frame& frame);
    bool SendFrame(const Frame& frame);
    void SendAddressRequest(const Frame& frame);
    void AddressReply(const QByteArray& bytes);
    void CountEvent();
    void LightRed();
    void LightYellow();
    void LightGreen();
    void MsgBox(const QString& text, const QString& title, MessageIcon icon);
    QString CommSetPath() const;
    // Each entry of the port list names the device it leads to in its tooltip.
    void ShowPortDevices();

    std::unique_ptr<MessageBoxes> boxes_;
    QString programDir_;
    bool messageOpen_ = false;
    WindowSession* session_ = nullptr;
#ifdef Q_OS_WIN
    bool systemMenuAdded_ = false;
#endif
};

}  // namespace qh
