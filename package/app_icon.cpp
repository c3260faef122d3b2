// Draws Corvell's application icon (an invoice sheet with a coin on a teal
// tile) as PNGs of the desktop icon theme's sizes:
//   corvell-app-icon OUTPUT_DIR SIZE...  writes OUTPUT_DIR/<S>x<S>/apps/corvell.png
// Drawn, not scaled from one picture, so that every size is sharp.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);  // drawn on a 256-unit square

    // The tile.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0x78));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The sheet with its turned corner.
    QPainterPath sheet;
    sheet.moveTo(64, 36);
    sheet.lineTo(160, 36);
    sheet.lineTo(196, 72);
    sheet.lineTo(196, 220);
    sheet.lineTo(64, 220);
    sheet.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(160, 36);
    corner.lineTo(160, 72);
    corner.lineTo(196, 72);
    corner.closeSubpath();
    p.setBrush(QColor(0xc9, 0xd6, 0xd8));
    p.drawPath(corner);

    // The invoice's lines; fewer at the small sizes, where they would blur.
    p.setBrush(QColor(0x8a, 0x9a, 0x9d));
    const int step = size < 32 ? 36 : 24;
    for (int y = 88; y <= 160; y += step)
        p.drawRect(QRectF(82, y, y == 88 ? 64 : 96, 10));

    // The coin.
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    p.setPen(QPen(QColor(0xa8, 0x6f, 0x0a), 8));
    p.drawEllipse(QPointF(180, 188), 44, 44);
    p.setPen(QPen(QColor(0xa8, 0x6f, 0x0a), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(180, 164), QPointF(180, 212));
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: corvell-app-icon OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (size <= 0 || !QDir().mkpath(dir) || !drawIcon(size).save(dir + QStringLiteral("/corvell.png"), "PNG")) {
            std::fprintf(stderr, "corvell-app-icon: cannot write the %s-pixel icon in %s\n", argv[i], qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
