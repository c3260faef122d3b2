/*
 * Draws the program's icons with QPainter instead of loading image files. Each public function
 * hands a drawing lambda to fromPainter, which renders it at several pixel sizes into one QIcon.
 * The helpers sheet and person draw a page and a figure shared by several pictures. All drawing
 * uses a 64-unit square and one ink colour for outlines.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace corvell::icons {

namespace {

QPixmap canvas(int size)
{
    // Filled with transparency so that only what is drawn shows; a new QPixmap's contents are
    // otherwise undefined.
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// Drawings are written in 64x64 coordinates, and the painter's scale maps them onto each size. For
// example, at 16 pixels the factor is 0.25, so the point (40, 6) lands at (10, 1.5). Adding all
// five pixmaps lets QIcon pick the closest size.
QIcon fromPainter(const std::function<void(QPainter&, double)>& draw)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap p = canvas(size);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
        draw(painter, size / 64.0);
        icon.addPixmap(p);
    }
    return icon;
}

const QColor kInk(0x2f, 0x3e, 0x4e);

// Draws a page whose outline cuts the top-right corner from (40,6) to (50,16); the two extra lines
// draw the folded flap.
void sheet(QPainter& p, const QColor& paper)
{
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(paper);
    QPainterPath page;
    page.moveTo(14, 6);
    page.lineTo(40, 6);
    page.lineTo(50, 16);
    page.lineTo(50, 58);
    page.lineTo(14, 58);
    page.closeSubpath();
    p.drawPath(page);
    p.drawLine(QPointF(40, 6), QPointF(40, 16));
    p.drawLine(QPointF(40, 16), QPointF(50, 16));
}

// Draws a head circle at (x, y) with a shoulders shape below it. scale shrinks both, so 0.8 gives
// a head of radius 6.4.
void person(QPainter& p, double x, double y, double scale, const QColor& shirt)
{
    p.setPen(QPen(kInk, 2.5));
    p.setBrush(QColor(0xf2, 0xc9, 0x9b));
    p.drawEllipse(QPointF(x, y), 8 * scale, 8 * scale);
    p.setBrush(shirt);
    QPainterPath body;
    body.moveTo(x - 15 * scale, y + 28 * scale);
    body.cubicTo(x - 15 * scale, y + 10 * scale, x + 15 * scale, y + 10 * scale, x + 15 * scale, y + 28 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

}  // namespace

QIcon application()
{
    return fromPainter([](QPainter& p, double) {
        QPainterPath moon;
        // The crescent is a disk minus a second disk shifted up and to the right, leaving only the
        // left and lower rim.
        moon.addEllipse(QPointF(32, 32), 26, 26);
        QPainterPath bite;
        bite.addEllipse(QPointF(44, 24), 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd9, 0x9a, 0x1e));
        p.drawPath(moon.subtracted(bite));
    });
}

// Names are compared exactly. Any other name, including "start", gets the default picture at the
// end.
QIcon toolbar(const QString& which)
{
    if (which == "invoice")
        return fromPainter([](QPainter& p, double) {
            sheet(p, Qt::white);
            p.setPen(QPen(kInk, 2));
            for (int y : {26, 34, 42})
                p.drawLine(20, y, 44, y);
            p.setPen(QPen(QColor(0x1e, 0x7b, 0x34), 3));
            p.setFont(QFont("Sans", 14, QFont::Bold));
            p.drawText(QRectF(16, 8, 24, 18), Qt::AlignCenter, "$");
        });
    if (which == "order")
        return fromPainter([](QPainter& p, double) {
            p.setPen(QPen(kInk, 2.5));
            p.setBrush(QColor(0xc8, 0x93, 0x56));
            p.drawRect(QRectF(8, 24, 48, 32));
            p.setBrush(QColor(0xdf, 0xb0, 0x76));
            QPolygonF lid{{8, 24}, {18, 12}, {46, 12}, {56, 24}};
            p.drawPolygon(lid);
            p.drawLine(QPointF(32, 24), QPointF(32, 56));
        });
    if (which == "accounts")
        return fromPainter([](QPainter& p, double) {
            person(p, 22, 22, 0.8, QColor(0x6d, 0x8f, 0xc4));
            person(p, 40, 20, 1.0, QColor(0x3a, 0x6e, 0xa5));
        });
    if (which == "employee")
        return fromPainter([](QPainter& p, double) {
            p.setPen(QPen(kInk, 2.5));
            p.setBrush(QColor(0xee, 0xee, 0xe6));
            p.drawRoundedRect(QRectF(6, 12, 52, 40), 5, 5);
            person(p, 22, 26, 0.7, QColor(0x7a, 0x9a, 0x5a));
            p.setPen(QPen(kInk, 2));
            for (int y : {26, 34, 42})
                p.drawLine(36, y, 52, y);
        });
    if (which == "vendor")
        return fromPainter([](QPainter& p, double) {
            p.setPen(QPen(kInk, 2.5));
            p.setBrush(QColor(0xb8, 0x3b, 0x2e));
            p.drawRect(QRectF(4, 18, 34, 26));
            p.setBrush(QColor(0xe4, 0x6f, 0x52));
            QPolygonF cab{{38, 26}, {50, 26}, {60, 36}, {60, 44}, {38, 44}};
            p.drawPolygon(cab);
            p.setBrush(QColor(0x33, 0x33, 0x33));
            for (double x : {14.0, 30.0, 50.0})
                p.drawEllipse(QPointF(x, 48), 6, 6);
        });
    if (which == "company")
        return fromPainter([](QPainter& p, double) {
            p.setPen(QPen(kInk, 2.5));
            p.setBrush(QColor(0x9d, 0xa9, 0xb5));
            p.drawRect(QRectF(12, 8, 28, 50));
            p.setBrush(QColor(0xc3, 0xcc, 0xd4));
            p.drawRect(QRectF(40, 24, 14, 34));
            p.setBrush(QColor(0xff, 0xf1, 0xa8));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    p.drawRect(QRectF(17 + c * 11, 14 + r * 10, 6, 6));
        });
    return fromPainter([](QPainter& p, double) {  // start: a small dock of windows
        p.setPen(QPen(kInk, 2.5));
        p.setBrush(QColor(0x4d, 0x8a, 0xc7));
        p.drawRoundedRect(QRectF(8, 10, 48, 36), 4, 4);
        p.setBrush(QColor(0x9d, 0x7b, 0x55));
        p.drawRect(QRectF(4, 48, 56, 8));
    });
}

}  // namespace corvell::icons
