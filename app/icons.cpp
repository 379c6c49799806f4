#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace qh {

QPixmap LampPixmap(const QColor& colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6, 6), 8);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour.darker(130));
    painter.setBrush(glow);
    painter.setPen(QPen(colour.darker(200), 1));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pixmap;
}

QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // thermometer: stem and bulb
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(6, 2, 7, 21), 3.5, 3.5);
    painter.drawEllipse(QRectF(3.5, 19, 12, 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 30));
    painter.drawRect(QRectF(8.5, 9, 2, 13));
    painter.drawEllipse(QRectF(5.5, 21, 8, 8));

    // drop of water
    QPainterPath drop;
    drop.moveTo(24, 6);
    drop.cubicTo(24, 6, 17, 16, 17, 21);
    drop.cubicTo(17, 25, 20.5, 28, 24, 28);
    drop.cubicTo(27.5, 28, 31, 25, 31, 21);
    drop.cubicTo(31, 16, 24, 6, 24, 6);
    painter.setPen(QPen(QColor(20, 70, 160), 1.2));
    painter.setBrush(QColor(60, 140, 230));
    painter.drawPath(drop);
    return QIcon(pixmap);
}

}  // namespace qh
