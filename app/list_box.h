#pragma once
// A drop-down list as the handlers expect it: it shows a fixed text while no
// entry is selected, only the selected entry counts, and selecting an entry
// from code raises Click at once, inside SelectIndex, exactly like a pick by
// the user (also when the same entry is picked again).

#include <QComboBox>

namespace qh {

class ListBox : public QComboBox {
    Q_OBJECT
public:
    // emptyText is shown while no entry is selected.
    ListBox(const QStringList& entries, const QString& emptyText, QWidget* parent = nullptr);

    int ListIndex() const { return currentIndex(); }  // -1: none selected
    QString List(int index) const { return itemText(index); }
    int ListCount() const { return count(); }
    QString EmptyText() const { return placeholderText(); }  // shown while none is selected
    // Selects the entry and raises Click before returning.
    void SelectIndex(int index);
    void showPopup() override;

signals:
    void Click();
    // Just before the entries drop down, so that they can be brought up to date.
    void PopupOpening();
};

}  // namespace qh
