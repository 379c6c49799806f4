#pragma once
// The one seam through which the window shows its modal message boxes, so
// that tests can record them instead of blocking.

#include <QString>

class QWidget;

namespace qh {

enum class MessageIcon { None, Exclamation };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Modal; returns when the user has closed the box. An empty title shows
    // the program's title.
    virtual void Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon) = 0;
};

// QMessageBox with one OK button.
class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(QWidget* parent, const QString& text, const QString& title, MessageIcon icon) override;
};

// The title shown by boxes without a title of their own.
QString ProgramTitle();

}  // namespace qh
