#pragma once
// SIGINT and SIGTERM as a Qt signal on the event loop, so a poll run ends
// normally (summary, files closed, port released) when it is interrupted.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qh::cli {

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Only one may exist at a time: it owns the process's handlers for both
    // signals until it is destroyed.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signal);

private:
    void OnReadable();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qh::cli
