/*
 * Paints the source-type pictures in code, so no image files are loaded. SourceIconPixmap checks
 * the number, clears a small pixmap to transparent and hands a painter on it to one of three
 * drawing functions. SourceIcon wraps that pixmap and keeps an unknown number recognisable as a
 * null icon.
 */
#include "ui/sources/sourceicons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

// A framed white card, the common ground of the three pictures.
void DrawCard(QPainter& p)
{
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    // With this one-pixel outline drawRect reaches one pixel past its width and height: columns 0
    // to 15 and rows 1 to 14.
    p.drawRect(0, 1, kSize - 1, kSize - 3);
}

void DrawPoisson(QPainter& p)
{
    DrawCard(p);
    p.setPen(QColor(96, 96, 96));
    p.drawLine(2, 12, 13, 12);
    // Packets of the same length at irregular moments.
    const int starts[] = {2, 5, 9};
    const QColor colours[] = {QColor(0, 0, 200), QColor(200, 0, 0), QColor(0, 140, 0)};
    for (int i = 0; i < 3; ++i) p.fillRect(starts[i], 4, 2, 8, colours[i]);
    p.fillRect(12, 7, 2, 5, QColor(0, 0, 200));
}

void DrawAudio(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawRect(QRectF(1.5, 5.5, 3, 5));
    QPainterPath cone;
    cone.moveTo(4.5, 5.5);
    cone.lineTo(8.5, 2);
    cone.lineTo(8.5, 14);
    cone.lineTo(4.5, 10.5);
    cone.closeSubpath();
    p.drawPath(cone);
    // Sound waves.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 90, 200), 1.2));
    // Qt counts arc angles in sixteenths of a degree from three o'clock, so -50 with a span of 100
    // opens evenly to the right.
    p.drawArc(QRectF(6.5, 5, 5, 6), -50 * 16, 100 * 16);
    p.drawArc(QRectF(6, 2.5, 9, 11), -50 * 16, 100 * 16);
}

void DrawCbr(QPainter& p)
{
    DrawCard(p);
    p.setPen(QColor(96, 96, 96));
    p.drawLine(2, 12, 13, 12);
    // Equal packets at equal spacing.
    for (int x = 2; x <= 12; x += 4) p.fillRect(x, 5, 2, 7, QColor(0, 140, 0));
}

}  // namespace

QPixmap SourceIconPixmap(int id)
{
    if (id < 134 || id > 136) return QPixmap();
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    switch (id) {
    case 134: DrawPoisson(p); break;
    case 135: DrawAudio(p); break;
    // The range check above leaves only 136 for this branch.
    default: DrawCbr(p); break;
    }
    return pm;
}

QIcon SourceIcon(int id)
{
    const QPixmap pm = SourceIconPixmap(id);
    return pm.isNull() ? QIcon() : QIcon(pm);
}
