// The entry points of the chart module, loaded by qh7421d-cli at run time.
#include <QApplication>
#include <QString>

#include "chart/plot_chart.h"

extern "C" {

Q_DECL_EXPORT QCoreApplication* qh_chart_create_application(int* argc, char** argv)
{
    // Pictures are drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(*argc, argv);
}

Q_DECL_EXPORT bool qh_chart_write(const qh::cli::PlotReducer* data, const qh::cli::ChartSpec* spec, int format,
                                  QIODevice* out, QString* error)
{
    return qh::chart::WriteChart(*data, *spec, qh::cli::ChartFormat(format), *out, error);
}

}  // extern "C"
