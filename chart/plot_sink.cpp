#include "chart/plot_sink.h"

#include <QCoreApplication>

#include "chart/chart_loader.h"

namespace qh {

namespace {

RunResult Fail(const QString& error, FailureKind kind) { return Failed{Failure{kind, error.toStdString()}}; }

}  // namespace

PlotSink::PlotSink(ChartSpec spec) : spec_(std::move(spec)), plots_(ReducerCapacityFor(spec_.size)) {}

RunResult PlotSink::Open(const QString& path)
{
    const auto format = ChartFormatFor(path);
    if (!format)
        return Fail(QStringLiteral("--plot: '%1' must end in .png or .svg").arg(path), FailureKind::Usage);
    if (const std::optional<QString> missing = ChartFormatMissing(*format))
        return Fail(QStringLiteral("--plot: %1").arg(*missing), FailureKind::Usage);
    format_ = *format;
    out_.setFileName(path);
    if (!out_.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write '%1': %2").arg(path, out_.errorString()), FailureKind::Output);
    return {};
}

RunResult PlotSink::Record(const PollRecord& record)
{
    const bool answered = record.outcome == ReplyOutcome::Answered;
    Sample sample{record.timeMs, {}, answered};
    if (answered) {
        // An invalid reading has no value: it breaks the line like a lost poll.
        sample.values[kTemperature] = record.temperature.value;
        sample.values[kHumidity] = record.humidity.value;
    }
    plots_.Add(record.device, sample);
    return {};
}

RunResult PlotSink::Finish()
{
    if (!out_.isOpen())
        return {};  // never opened: nothing to finish
    if (plots_.samples() == 0) {
        out_.cancelWriting();
        return Fail(QStringLiteral("no poll ended, so no chart was written to '%1'").arg(out_.fileName()),
                    FailureKind::NoData);
    }
    ChartModule chart;
    if (RunResult loaded = chart.Load(ChartModule::Candidates(QCoreApplication::applicationDirPath())); !loaded) {
        out_.cancelWriting();
        return loaded;
    }
    const RunResult written = chart.WriteChart(plots_, spec_, format_, out_);
    if (!written || !out_.commit()) {
        const QString why = !written && !written.error().text.empty() ? QString::fromStdString(written.error().text)
                                                                      : out_.errorString();
        out_.cancelWriting();
        return Fail(QStringLiteral("cannot write '%1': %2").arg(out_.fileName(), why), FailureKind::Output);
    }
    return {};
}

}  // namespace qh
