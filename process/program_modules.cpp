#include "process/program_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "process/module_paths.h"

namespace qh {

QStringList ModuleCandidates(const QString& programDir, const QString& name)
{
    QStringList candidates;
    for (const std::string& path : ModulePaths(QDir::cleanPath(programDir).toStdString(), name.toStdString()))
        candidates << QString::fromStdString(path);
    return candidates;
}

QString ProgramDir(const char* argv0)
{
    if (const std::string running = RunningProgramDir(); !running.empty())  // Linux
        return QString::fromStdString(running);
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::decodeName(argv0 ? argv0 : "")).absolutePath();
}

Result<std::vector<void*>, Failure> LoadModule(const QStringList& candidates, const QStringList& symbols)
{
    QStringList reasons;
    for (const QString& path : candidates) {
        // Never unloaded: what it creates may live to the end.
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        std::vector<void*> functions;
        for (const QString& symbol : symbols) {
            if (void* function = reinterpret_cast<void*>(library.resolve(symbol.toLatin1().constData())))
                functions.push_back(function);
        }
        if (functions.size() == static_cast<std::size_t>(symbols.size()))
            return functions;
        reasons << QStringLiteral("%1 lacks its entry points").arg(library.fileName());
    }
    return Failed{Failure{FailureKind::Output, reasons.join(QStringLiteral("; ")).toStdString()}};
}

}  // namespace qh
