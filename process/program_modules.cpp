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

bool LoadModule(const QStringList& candidates, const QStringList& symbols, void** functions, QString* error)
{
    QStringList reasons;
    for (const QString& path : candidates) {
        // Never unloaded: what it creates may live to the end.
        QLibrary library(path);
        if (!library.load()) {
            reasons << library.errorString();
            continue;
        }
        bool whole = true;
        for (qsizetype i = 0; i < symbols.size(); ++i) {
            functions[i] = reinterpret_cast<void*>(library.resolve(symbols[i].toLatin1().constData()));
            whole = whole && functions[i];
        }
        if (whole)
            return true;
        reasons << QStringLiteral("%1 lacks its entry points").arg(library.fileName());
    }
    *error = reasons.join(QStringLiteral("; "));
    return false;
}

}  // namespace qh
