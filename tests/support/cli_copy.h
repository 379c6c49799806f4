#pragma once
// A copy of qh7421d-cli in a folder of its own (for comm.set and ports/
// beside it), with the commands module it loads from beside itself.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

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
#ifdef QH_COMMANDS_MODULE
    copy(QStringLiteral(QH_COMMANDS_MODULE));
#endif
    return copy(QStringLiteral(QH_CLI_PROGRAM));
}

}  // namespace qh::test
