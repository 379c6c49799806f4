#pragma once
// A copy of qh7421d-cli in a folder of its own (for comm.set and ports/
// beside it), with the commands module it loads from beside itself.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/support/build_paths.h"

namespace qh::test {

// Copies the program (and, where it has one, its commands module) into
// `folder`, readable and runnable by everyone; returns the copy's path.
inline QString CopyCliInto(const QString& folder) {
    const auto copy = [&](const QString& from) {
        const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
        EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString() << " -> " << to.toStdString();
        QFile::setPermissions(to, QFile::permissions(from) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                      QFile::ExeGroup);
        return to;
    };
    if (*qh::built::CommandsModule()) copy(QString::fromUtf8(qh::built::CommandsModule()));
    return copy(QString::fromUtf8(qh::built::CliProgram()));
}

// Why other users cannot enter `folder` (the first folder on its path they
// may not pass); empty when they can.
inline QString OthersCannotEnter(const QString& folder) {
    for (QString at = QFileInfo(folder).absoluteFilePath();; at = QFileInfo(at).path()) {
        struct stat status {};
        if (::stat(at.toLocal8Bit().constData(), &status) != 0 || !(status.st_mode & S_IXOTH)) {
            return QStringLiteral("other users cannot enter %1, so they cannot run a program there; "
                                  "point TMPDIR at a folder they can enter").arg(at);
        }
        if (at == QFileInfo(at).path()) return {};
    }
}

// Copies in a new folder under the temporary folder that every user may
// enter and run from, for tests that run a program as another user (nobody):
// the build folder may lie in a clone that others cannot enter (a home
// folder, a `mktemp -d` folder), where that user cannot start it.
class CopiesForAnyone {
public:
    CopiesForAnyone() {
        if (dir_.isValid()) {
            QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther);
        }
    }
    // Why other users cannot reach the copies; empty when they can. A test
    // skips with it.
    QString Unreachable() const {
        if (!dir_.isValid()) return QStringLiteral("no temporary folder could be made");
        return OthersCannotEnter(dir_.path());
    }
    QString Cli() const { return CopyCliInto(dir_.path()); }
    QString Program(const QString& path) const {
        const QString to = QDir(dir_.path()).filePath(QFileInfo(path).fileName());
        EXPECT_TRUE(QFile::copy(path, to)) << path.toStdString() << " -> " << to.toStdString();
        QFile::setPermissions(to, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
        return to;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace qh::test
