#pragma once
// `poll --plot FILE`: the chart of the run, written when the run ends
// (count or duration reached, Ctrl-C, SIGTERM). The polls go through the
// same reduction as a plotted log, so memory stays bounded however long
// the run.

#include <QSaveFile>
#include <QString>

#include "chart/chart_spec.h"
#include "chart/device_plots.h"
#include "engine/poll_record.h"

namespace qh {

class PlotSink : public PollSink {
public:
    explicit PlotSink(ChartSpec spec);

    // Checks the name and opens the file now, so a bad path stops the run
    // before its first poll; the chart appears only when the run ends.
    RunResult Open(const QString& path);

    RunResult Record(const PollRecord& record) override;
    RunResult Finish() override;

private:

    ChartSpec spec_;
    DevicePlots plots_;
    QSaveFile out_;
    ChartFormat format_ = ChartFormat::Png;
};

}  // namespace qh
