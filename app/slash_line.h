#pragma once
// A one-pixel line drawn between two points of its container, in the
// window-text colour. The widget covers exactly the box spanned by the points.

#include <QPoint>
#include <QWidget>

namespace qh {

class SlashLine : public QWidget {
    Q_OBJECT
public:
    // from and to are in the parent's coordinates.
    SlashLine(QPoint from, QPoint to, QWidget* parent = nullptr);

    QPoint From() const { return from_; }
    QPoint To() const { return to_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_;
    QPoint to_;
};

}  // namespace qh
