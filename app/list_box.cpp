#include "app/list_box.h"

#include <QPalette>

namespace qh {

ListBox::ListBox(const QStringList& entries, const QString& emptyText, QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);  // typed text never becomes an entry
    addItems(entries);
    setPlaceholderText(emptyText);
    setCurrentIndex(-1);
    // The empty-selection text reads like an ordinary entry, not like a hint.
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, pal.color(QPalette::Text));
    setPalette(pal);
    // A pick by the user raises Click, also when the same entry is picked again.
    connect(this, &QComboBox::activated, this, &ListBox::Click);
}

void ListBox::showPopup() {
    emit PopupOpening();
    QComboBox::showPopup();
}

void ListBox::SelectIndex(int index) {
    setCurrentIndex(index);
    emit Click();
}

}  // namespace qh
