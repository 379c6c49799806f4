#pragma once
// A line the window reaches as an RTU line whatever is in between: a
// Modbus TCP gateway's framing put on and taken off (its frames, its
// counters and its hex boxes stay those of a serial line), and an
// adapter's echo taken off for a port marked as echoing.

#include <QByteArray>
#include <memory>
#include <optional>

#include "framing/rtu_view.h"
#include "transport/line_port.h"

namespace qh {

class RtuViewPort final : public LinePort {
    Q_OBJECT
public:
    struct Views {
        bool modbusTcp = false;
        bool echo = false;
    };
    // Takes `inner` as its child.
    RtuViewPort(std::unique_ptr<LinePort> inner, Views views, QObject* parent = nullptr);

    bool Open(const Endpoint& line, qint32 baud) override;
    void close() override;
    bool SetBaudRate(qint32 baud) override { return inner_->SetBaudRate(baud); }
    qint32 BaudRate() const override { return inner_->BaudRate(); }
    void ClearInput() override;
    void ClearOutput() override { inner_->ClearOutput(); }
    Result<void, QString> Send(const QByteArray& bytes) override;
    bool WaitReady(int msecs) override;
    int TerminalHandle() const override { return inner_->TerminalHandle(); }

    qint64 bytesAvailable() const override { return taken_.size() + LinePort::bytesAvailable(); }
    qint64 bytesToWrite() const override { return inner_->bytesToWrite(); }
    bool waitForReadyRead(int msecs) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Moves what the inner line holds through the views into taken_.
    bool Take();
    void OnInnerReadyRead();

    LinePort* inner_;
    std::optional<RtuOverMbap> mbap_;
    std::optional<EchoFilter> echo_;
    QByteArray taken_;
};

// `port` as the window needs it for `line`: itself where nothing is in between.
std::unique_ptr<LinePort> WindowView(std::unique_ptr<LinePort> port, const Endpoint& line, bool echoing, QObject* parent);

}  // namespace qh
