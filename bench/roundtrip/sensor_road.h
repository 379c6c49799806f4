#pragma once
// The measured road: the simulated sensor in its own process on a pty,
// linked as ports/COM1; the main window (shown, offscreen) on the real serial
// control; and a libmodbus master on the same pty for comparison.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/frmMain.h"

struct _modbus;

namespace qh::bench {

class SensorRoad {
public:
    SensorRoad();
    ~SensorRoad();
    SensorRoad(const SensorRoad&) = delete;
    SensorRoad& operator=(const SensorRoad&) = delete;

    // shown: the window is shown as in the program, so its repaints count.
    // pace: the simulator sends at the wire speed of this baud rate (0: at once).
    bool Start(bool shown, int pace, QString& error);

    frmMain& Window() { return *window_; }

    // Presses "单次" and runs the event loop until the window has handled the
    // reply. Returns when that was (MonotonicNs), or -1 after a second without.
    // sentAt, when given, gets the time the click handler returned.
    std::int64_t QueryOnce(std::int64_t* sentAt = nullptr);
    // libmodbus reads registers 0 and 1 of address 1; false on any failure.
    bool ModbusRead();
    // Handles whatever the event loop has pending (repaints), without waiting.
    void Settle();

    // Receive events the window handled, and when each handling ended.
    std::int64_t ReceiveEvents() const { return receiveEvents_; }
    std::int64_t LastHandledNs() const { return lastHandledNs_; }
    std::int64_t OtherEvents() const { return otherEvents_; }
    std::int64_t ModbusReads() const { return modbusReads_; }
    int MessageBoxesShown() const;

    // The simulator's stamps: when the last byte of each reply was written,
    // in the order of the replies; waits briefly for `expected` of them, as
    // the last may still be on its way to the file.
    std::vector<std::int64_t> Stamps(std::size_t expected = 0) const;

private:
    QTemporaryDir dir_;
    QProcess sim_;
    QTimer heartbeat_;  // wakes a wait that got no reply; set up once, not per query
    _modbus* modbus_ = nullptr;
    std::unique_ptr<frmMain> window_;
    std::shared_ptr<int> boxesShown_ = std::make_shared<int>(0);
    std::int64_t receiveEvents_ = 0;
    std::int64_t lastHandledNs_ = 0;
    std::int64_t otherEvents_ = 0;
    std::int64_t modbusReads_ = 0;
};

}  // namespace qh::bench
