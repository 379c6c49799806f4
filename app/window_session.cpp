#include "app/window_session.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "app/save_dialog.h"
#include "app/session_actions.h"
#include "app/trend_window.h"

namespace qh {

namespace {

std::span<const std::uint8_t> ByteSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

WindowSession::WindowSession(QWidget* window, std::function<void(const QString&)> tell)
    : QObject(window), window_(window), tell_(std::move(tell)), actions_(new SessionActions(window)) {
    setObjectName(QStringLiteral("windowSession"));
    choosePath = [](QWidget* parent, const QString& suggested) {
        return AskSavePath(parent, tr("记录到文件"), suggested, tr("CSV 文件 (*.csv)"));
    };
    openUrl = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    connect(actions_->Trend(), &QAction::triggered, this, &WindowSession::ShowTrend);
    connect(actions_->Log(), &QAction::triggered, this, &WindowSession::ToggleLog);
    connect(actions_->OpenFolder(), &QAction::triggered, this, &WindowSession::OpenLogFolder);
}

WindowSession::~WindowSession() = default;

void WindowSession::FrameSent(const QByteArray& frame) {
    const auto now = std::chrono::steady_clock::now();
    if (auto unanswered = exchanges_.Sent(ByteSpan(frame), QDateTime::currentMSecsSinceEpoch(), now))
        Take(*unanswered);
}

void WindowSession::SendRefused() {
    if (auto record = exchanges_.SendRefused()) Take(*record);
}

void WindowSession::ReplyTaken(const QByteArray& bytes, const QString& tAdj, const QString& hAdj) {
    const auto now = std::chrono::steady_clock::now();
    if (auto record = exchanges_.Received(ByteSpan(bytes), now, tAdj.toStdString(), hAdj.toStdString()))
        Take(*record);
}

void WindowSession::Take(const PollRecord& record) {
    trend_.Add(record.device, record.timeMs, record.temperature.value, record.humidity.value);
    if (log_.Active()) {
        if (RunResult written = log_.Record(record); !written) {
            ShowLogging();
            tell_(tr("记录已停止，已写入的行都保留在文件中。\n%1")
                      .arg(QString::fromStdString(written.error().text)));
        }
    }
    emit Recorded(record);
}

void WindowSession::ShowTrend() {
    if (!trendView_) trendView_ = new TrendWindow(trend_, window_);
    connect(this, &WindowSession::Recorded, trendView_, &TrendWindow::Added, Qt::UniqueConnection);
    trendView_->show();
    trendView_->raise();
    trendView_->activateWindow();
}

void WindowSession::ToggleLog() {
    if (log_.Active()) {
        StopLog();
        return;
    }
    const QString folder = log_.Path().isEmpty() ? logFolder : QFileInfo(log_.Path()).path();
    // The dialog opens in it, so it should exist; a failure shows when the log opens.
    if (!QDir().mkpath(folder)) { /* skipped */ }
    const QString path =
        choosePath(window_, QDir(folder).filePath(SessionLog::DefaultName(QDateTime::currentDateTime())));
    if (path.isEmpty()) return;
    StartLog(path);
}

bool WindowSession::StartLog(const QString& path) {
    if (title_.isEmpty()) title_ = window_->windowTitle();
    if (RunResult opened = log_.Start(path); !opened) {
        ShowLogging();
        tell_(tr("无法记录到文件。\n%1").arg(QString::fromStdString(opened.error().text)));
        return false;
    }
    ShowLogging();
    return true;
}

void WindowSession::StopLog() {
    log_.Stop();
    ShowLogging();
}

void WindowSession::ShowLogging() {
    actions_->SetLogging(log_.Active());
    if (title_.isEmpty()) return;
    window_->setWindowTitle(log_.Active()
                                ? title_ + tr(" — 记录到 %1").arg(QFileInfo(log_.Path()).fileName())
                                : title_);
}

void WindowSession::OpenLogFolder() {
    const QString folder = log_.Path().isEmpty() ? logFolder : QFileInfo(log_.Path()).path();
    if (!QDir().mkpath(folder) || !openUrl(QUrl::fromLocalFile(folder)))
        tell_(tr("无法打开文件夹 %1").arg(QDir::toNativeSeparators(folder)));
}

}  // namespace qh
