#pragma once
// Drawing needs Qt Widgets, Charts and Svg, and loading those would slow
// every start of qh7421d-cli (a one-shot read most of all). So the drawing
// is a module, qh7421d-chart, loaded only by a run that draws (see
// process/program_modules.h for where it is looked for).

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>

#include "chart/chart_spec.h"
#include "chart/device_plots.h"
#include "engine/result.h"

class QIODevice;

namespace qh {

class ChartModule {
public:
    // The places looked in, in order, for a program in programDir.
    static QStringList Candidates(const QString& programDir);
    // The folder of the running program, also before a QCoreApplication exists.
    static QString ProgramDir(const char* argv0);

    // A failure (Output) says where it was looked for and why it failed.
    [[nodiscard]] Result<void, Failure> Load(const QStringList& candidates);

    // The application for drawing without a display (the offscreen platform).
    std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) const;

    // Draws and writes the chart to `out`; a failure (Output) says why, the
    // file unnamed.
    [[nodiscard]] Result<void, Failure> WriteChart(const DevicePlots& data, const ChartSpec& spec, ChartFormat format,
                                                   QIODevice& out) const;

    // The entry points the module exports (extern "C", so plain types).
    using CreateApplicationFn = QCoreApplication* (*)(int* argc, char** argv);
    using WriteChartFn = bool (*)(const DevicePlots* data, const ChartSpec* spec, int format, QIODevice* out,
                                  QString* error);

private:
    CreateApplicationFn createApplication_ = nullptr;
    WriteChartFn writeChart_ = nullptr;
};

}  // namespace qh
