#pragma once
// Message boxes for handler tests: each box is recorded instead of shown, and
// an optional hook runs while the box counts as open (before Show returns).

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/message_boxes.h"

namespace qh::test {

struct ShownBox {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
};

class RecordingMessageBoxes final : public MessageBoxes {
public:
    std::vector<ShownBox> shown;
    // Runs inside Show, i.e. while the user would still be looking at the box.
    std::function<void(const ShownBox&)> whileOpen;

    void Show(QWidget*, const QString& text, const QString& title, MessageIcon icon) override {
        const ShownBox box{text, title, icon};
        shown.push_back(box);
        if (whileOpen) whileOpen(box);
    }

    QStringList Texts() const {
        QStringList texts;
        for (const ShownBox& box : shown) texts << box.text;
        return texts;
    }
};

}  // namespace qh::test
