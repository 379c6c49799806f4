#pragma once
// The desktop's "save as" dialog. The static Qt of the Windows build has no
// QFileDialog (it would show Windows' own dialog there anyway), so that build
// asks Windows' common dialog itself.

#include <QString>

class QWidget;

namespace qh {

// The path chosen, or empty when the user cancelled. filter: Qt's form,
// "CSV 文件 (*.csv)" with ";;" between several.
QString AskSavePath(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);

}  // namespace qh
