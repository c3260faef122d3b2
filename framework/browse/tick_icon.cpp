/*
 * Paints a tick mark into transparent pixmaps of 16 and 32 pixels and adds both to one icon, so it
 * can be drawn at either size.
 */
#include "framework/browse/tick_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvell {

QIcon tickIcon()
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen{QColor::fromRgba(kTickColor)};
        // The stroke width and the path points are fractions of the size, so both pixmaps show the
        // same shape.
        pen.setWidthF(size / 6.0);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        const qreal s = size;
        QPainterPath path;
        path.moveTo(0.2 * s, 0.55 * s);
        path.lineTo(0.42 * s, 0.75 * s);
        path.lineTo(0.8 * s, 0.25 * s);
        p.drawPath(path);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace corvell
