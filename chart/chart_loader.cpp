#include "chart/chart_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace qh {

QStringList ChartModule::Candidates(const QString& programDir)
{
    const QDir dir(programDir);
    QStringList candidates{dir.filePath(QStringLiteral("qh7421d-chart"))};
#ifdef QH_LIBRARY_ARCHITECTURE
    // Where the package installs it: Debian's multiarch library folder.
    candidates << QDir::cleanPath(dir.filePath(QStringLiteral("../lib/" QH_LIBRARY_ARCHITECTURE "/qh7421d/qh7421d-chart")));
#endif
    candidates << QDir::cleanPath(dir.filePath(QStringLiteral("../lib/qh7421d/qh7421d-chart")));
    return candidates;
}

QString ChartModule::ProgramDir(const char* argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));  // Linux
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    return QFileInfo(QFile::decodeName(argv0)).absolutePath();
}

bool ChartModule::Load(const QStringList& candidates, QString* error)
{
    QStringList reasons;
    for (const QString& path : candidates) {
        // Never unloaded: the application it creates lives to the end.
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        createApplication_ = reinterpret_cast<CreateApplicationFn>(library.resolve("qh_chart_create_application"));
        writeChart_ = reinterpret_cast<WriteChartFn>(library.resolve("qh_chart_write"));
        if (createApplication_ && writeChart_)
            return true;
        reasons << QStringLiteral("%1 lacks its entry points").arg(library.fileName());
    }
    *error = QStringLiteral("the chart module cannot be loaded (%1)").arg(reasons.join(QStringLiteral("; ")));
    return false;
}

std::unique_ptr<QCoreApplication> ChartModule::CreateApplication(int& argc, char** argv) const
{
    return std::unique_ptr<QCoreApplication>(createApplication_(&argc, argv));
}

bool ChartModule::WriteChart(const PlotReducer& data, const ChartSpec& spec, ChartFormat format, QIODevice& out,
                             QString* error) const
{
    return writeChart_(&data, &spec, int(format), &out, error);
}

}  // namespace qh
