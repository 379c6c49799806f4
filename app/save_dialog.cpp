#include "app/save_dialog.h"

#include <QtWidgets/qtwidgetsglobal.h>

#if QT_CONFIG(filedialog)
#include <QFileDialog>
#else
#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <iterator>
#include <string>
#include <windows.h>
#include <commdlg.h>
#endif

namespace qh {

#if QT_CONFIG(filedialog)

QString AskSavePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

#else

namespace {

// Qt's "Name (*.a *.b);;..." as Windows wants it: "Name\0*.a;*.b\0...\0\0".
std::wstring WindowsFilter(const QString& filter, QString* firstSuffix) {
    std::wstring out;
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = patterns.match(entry);
        const QStringList globs = match.hasMatch() ? match.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList{"*"};
        if (firstSuffix->isEmpty() && globs.front().startsWith(QStringLiteral("*.")))
            *firstSuffix = globs.front().mid(2);
        out += entry.toStdWString() + L'\0' + globs.join(u';').toStdWString() + L'\0';
    }
    return out + L'\0';
}

}  // namespace

QString AskSavePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter) {
    QString suffix;
    const std::wstring filters = WindowsFilter(filter, &suffix);
    const std::wstring title = caption.toStdWString();
    const std::wstring defaultSuffix = suffix.toStdWString();
    wchar_t file[MAX_PATH * 4] = {};
    const std::wstring start = QDir::toNativeSeparators(suggested).toStdWString();
    start.copy(file, std::size(file) - 1);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = DWORD(std::size(file));
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = defaultSuffix.empty() ? nullptr : defaultSuffix.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(file));
}

#endif

}  // namespace qh
