#include "sensor_road.h"

#include <modbus.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cerrno>

#include "app/message_boxes.h"
#include "figures.h"
#include "serial/comm_control.h"
#include "serial/serial_comm_control.h"
#include "tests/support/sim_stamps.h"
#include "tests/support/build_paths.h"

namespace qh::bench {

namespace {

// A box would stop the run; they are only counted.
class CountingBoxes final : public MessageBoxes {
public:
    explicit CountingBoxes(std::shared_ptr<int> count) : count_(std::move(count)) {}
    void Show(QWidget*, const QString&, const QString&, MessageIcon) override { ++*count_; }

private:
    std::shared_ptr<int> count_;
};

QString StampsPath(const QTemporaryDir& dir) { return QDir(dir.path()).filePath(QStringLiteral("stamps.txt")); }

}  // namespace

SensorRoad::SensorRoad() = default;

SensorRoad::~SensorRoad() {
    window_.reset();
    if (modbus_) {
        modbus_close(modbus_);
        modbus_free(modbus_);
    }
    if (sim_.state() != QProcess::NotRunning) {
        sim_.terminate();
        if (!sim_.waitForFinished(5000)) sim_.kill();
    }
}

bool SensorRoad::Start(bool shown, int pace, QString& error) {
    const QDir folder(dir_.path());
    sim_.setProgram(QString::fromUtf8(qh::built::SimProgram()));
    sim_.setArguments({QStringLiteral("--link"), folder.filePath(QStringLiteral("ports/COM1")), QStringLiteral("--fixed"),
                       QStringLiteral("--stamps"), StampsPath(dir_)});
    if (pace > 0) sim_.setArguments(sim_.arguments() << QStringLiteral("--pace") << QString::number(pace));
    sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim_.start();
    if (!sim_.waitForStarted(5000) || !sim_.waitForReadyRead(10000) || !sim_.canReadLine()) {
        error = QStringLiteral("the simulator did not start");
        return false;
    }
    const QByteArray ptyPath = sim_.readLine().trimmed();

    // libmodbus first: the serial control opens the tty exclusively, which
    // only keeps later openers out.
    modbus_ = modbus_new_rtu(ptyPath.constData(), 19200, 'N', 8, 1);
    if (!modbus_ || modbus_set_slave(modbus_, 1) != 0 || modbus_connect(modbus_) != 0) {
        error = QStringLiteral("libmodbus cannot use %1: %2").arg(QString::fromLocal8Bit(ptyPath), modbus_strerror(errno));
        return false;
    }

    QFile commSet(folder.filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,19200\r\n") != 9) {
        error = QStringLiteral("cannot write comm.set");
        return false;
    }
    commSet.close();

    window_ = std::make_unique<frmMain>(new SerialCommControl(dir_.path()), std::make_unique<CountingBoxes>(boxesShown_),
                                        dir_.path());
    // After the window's own handler: the read-outs are updated by then.
    QObject::connect(window_->MSComm1, &CommControl::OnComm, window_.get(), [this] {
        if (window_->MSComm1->CommEvent() != CommEvents::Receive) {
            ++otherEvents_;
            return;
        }
        lastHandledNs_ = MonotonicNs();
        ++receiveEvents_;
    });
    window_->Form_Load();
    if (*boxesShown_ != 0 || !window_->MSComm1->PortOpen()) {
        error = QStringLiteral("start-up did not open COM1: ") + window_->MSComm1->errorString();
        return false;
    }
    if (shown) window_->show();
    heartbeat_.start(250);
    Settle();
    return true;
}

std::int64_t SensorRoad::QueryOnce(std::int64_t* sentAt) {
    const std::int64_t before = receiveEvents_;
    const std::int64_t deadline = MonotonicNs() + 1'000'000'000;
    window_->comDoOnce_Click();
    if (sentAt) *sentAt = MonotonicNs();
    while (receiveEvents_ == before) {
        if (MonotonicNs() > deadline) return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return lastHandledNs_;
}

bool SensorRoad::ModbusRead() {
    std::uint16_t registers[2] = {0, 0};
    if (modbus_read_registers(modbus_, 0, 2, registers) != 2) return false;
    ++modbusReads_;
    return true;
}

void SensorRoad::Settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int SensorRoad::MessageBoxesShown() const { return *boxesShown_; }

std::vector<std::int64_t> SensorRoad::Stamps(std::size_t expected) const {
    return test::WaitForStamps(StampsPath(dir_).toStdString(), expected);
}

}  // namespace qh::bench
