#include "chart/chart_loader.h"

#include "process/program_modules.h"

namespace qh {

QStringList ChartModule::Candidates(const QString& programDir)
{
    return ModuleCandidates(programDir, QStringLiteral("qh7421d-chart"));
}

QString ChartModule::ProgramDir(const char* argv0)
{
    return qh::ProgramDir(argv0);
}

#ifdef QH_CHART_LINKED
// The drawing is linked in (one static program, one Qt): no module to load.
extern "C" QCoreApplication* qh_chart_create_application(int* argc, char** argv);
extern "C" bool qh_chart_write(const DevicePlots* data, const ChartSpec* spec, int format, QIODevice* out,
                               QString* error);

Result<void, Failure> ChartModule::Load(const QStringList&)
{
    createApplication_ = &qh_chart_create_application;
    writeChart_ = &qh_chart_write;
    return {};
}
#else
Result<void, Failure> ChartModule::Load(const QStringList& candidates)
{
    const Result<std::vector<void*>, Failure> functions =
        LoadModule(candidates, {QStringLiteral("qh_chart_create_application"), QStringLiteral("qh_chart_write")});
    if (!functions)
        return Failed{Failure{FailureKind::Output, "the chart module cannot be loaded (" + functions.error().text + ')'}};
    createApplication_ = reinterpret_cast<CreateApplicationFn>((*functions)[0]);
    writeChart_ = reinterpret_cast<WriteChartFn>((*functions)[1]);
    return {};
}
#endif

std::unique_ptr<QCoreApplication> ChartModule::CreateApplication(int& argc, char** argv) const
{
    return std::unique_ptr<QCoreApplication>(createApplication_(&argc, argv));
}

Result<void, Failure> ChartModule::WriteChart(const DevicePlots& data, const ChartSpec& spec, ChartFormat format,
                                              QIODevice& out) const
{
    QString error;
    if (writeChart_(&data, &spec, int(format), &out, &error)) return {};
    return Failed{Failure{FailureKind::Output, error.toStdString()}};
}

}  // namespace qh
