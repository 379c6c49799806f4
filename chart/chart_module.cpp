// The entry points of the chart module, loaded by qh7421d-cli at run time.
#include <QApplication>
#include <QString>

#include "chart/plot_chart.h"

namespace {

// Qt takes a plain function as its message handler, so the one it replaces
// waits here for the time the application is being made.
QtMessageHandler previousHandler = nullptr;

// Outside a desktop session (cron, SSH, a service) Qt warns that
// XDG_RUNTIME_DIR is not set; drawing needs no such folder, and a command
// line tool must not print noise on every run.
void WithoutRuntimeDirWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

}  // namespace

extern "C" {

Q_DECL_EXPORT QCoreApplication* qh_chart_create_application(int* argc, char** argv)
{
#ifndef Q_OS_WIN
    // Pictures are drawn without a display. Windows always has its desktop,
    // and its static Qt brings only its own platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    previousHandler = qInstallMessageHandler(WithoutRuntimeDirWarning);
    auto* app = new QApplication(*argc, argv);
    qInstallMessageHandler(previousHandler);
    return app;
}

Q_DECL_EXPORT bool qh_chart_write(const qh::DevicePlots* data, const qh::ChartSpec* spec, int format,
                                  QIODevice* out, QString* error)
{
    // Plain types across the module's edge: the failure's text beside a bool.
    const qh::Result<void, QString> written = qh::chart::WriteChart(*data, *spec, qh::ChartFormat(format), *out);
    if (!written) *error = written.error();
    return written.ok();
}

}  // extern "C"
