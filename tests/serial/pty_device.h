#pragma once
// A pseudo-terminal standing in for a serial device: the test talks through
// the master side, the control opens the slave side by its path.

#include <QByteArray>
#include <QString>

namespace qh::test {

class PtyDevice {
public:
    PtyDevice();   // check ok() afterwards
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }  // non-blocking

    // Writes all bytes to the master side, running the event loop while the
    // line is full; false when that takes more than 5 s (nobody reading).
    bool Write(const QByteArray& bytes);
    // Everything the control has sent so far, without waiting.
    QByteArray ReadAvailable();
    // Reads from the master side until count bytes came or timeoutMs passed,
    // running the event loop meanwhile so the control can send.
    QByteArray Read(int count, int timeoutMs = 3000);
    // The device goes away: the slave side sees a hang-up.
    void CloseMaster();

private:
    int master_ = -1;
    // Held open so the master never reads EIO while the control has its
    // side closed.
    int extraSlave_ = -1;
    QString slavePath_;
};

}  // namespace qh::test
