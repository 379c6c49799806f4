#include "app/slash_line.h"

#include <QPainter>
#include <QPen>
#include <QRect>

namespace qh {

SlashLine::SlashLine(QPoint from, QPoint to, QWidget* parent)
    : QWidget(parent), from_(from), to_(to) {
    setGeometry(QRect(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
                      QPoint(qMax(from.x(), to.x()), qMax(from.y(), to.y()))));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SlashLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(from_ - pos(), to_ - pos());
}

}  // namespace qh
