/*
 * Paints the toolbar pictures and the program icon with QPainter. A toolbar picture starts as a
 * transparent pixmap, and DrawToolbarPicture passes one antialiased painter to the shape function
 * chosen by its switch. Those functions use fixed coordinates for a 24-pixel square, so they do
 * not follow a change of kToolbarPictureSize. The program icon is laid out on its own 64-unit grid
 * and scaled to the requested size. Nothing is cached, so a call paints afresh, and the
 * application object must exist before the first one because QPixmap depends on it.
 */
#include "ui/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

QPixmap Blank(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap has undefined pixels, and the shapes leave much of the square unpainted, so it
    // has to be cleared first.
    pm.fill(Qt::transparent);
    return pm;
}

const QColor kOutline(40, 40, 40);

// The pen and the fill of the shapes that follow: a one-pixel outline.
void Outline(QPainter& p, const QColor& outline, const QColor& fill)
{
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
}

void DrawPage(QPainter& p)
{
    // Corners sit on half pixels so that the one-pixel pen fills whole ones: centred on x = 4.5 it
    // covers 4 to 5. On whole coordinates antialiasing would smear the line over two columns.
    const QPolygonF page({{4.5, 1.5}, {14.5, 1.5}, {19.5, 6.5}, {19.5, 22.5}, {4.5, 22.5}});
    Outline(p, kOutline, Qt::white);
    p.drawPolygon(page);
    // The folded corner changes the brush alone and keeps the outline pen.
    p.setBrush(QColor(210, 210, 210));
    p.drawPolygon(QPolygonF({{14.5, 1.5}, {14.5, 6.5}, {19.5, 6.5}}));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int y = 9; y <= 13; y += 2) p.drawLine(QPointF(7, y + 0.5), QPointF(17, y + 0.5));

    // The plus sign, outlined so that it reads on the white page too.
    QPainterPath plus;
    // The bars cross at x 14 to 18, y 15 to 19. Under the default odd-even rule that square would
    // be a hole; the winding rule fills it, and simplified() merges the bars so that no outline
    // runs through the crossing.
    plus.addRect(QRectF(14, 11, 4, 12));
    plus.addRect(QRectF(10, 15, 12, 4));
    plus.setFillRule(Qt::WindingFill);
    Outline(p, QColor(0, 90, 0), QColor(30, 170, 40));
    p.drawPath(plus.simplified());
}

void DrawEnvelope(QPainter& p)
{
    Outline(p, kOutline, QColor(255, 250, 220));
    p.drawRect(QRectF(1.5, 5.5, 15, 11));
    // The flap. A polyline is not filled, so the brush still set does not matter.
    p.drawPolyline(QPolygonF({{1.5, 5.5}, {9, 12}, {16.5, 5.5}}));

    const QPolygonF arrow(
        {{10.5, 15.5}, {16.5, 15.5}, {16.5, 12.5}, {22.5, 17.5}, {16.5, 22.5}, {16.5, 19.5}, {10.5, 19.5}});
    Outline(p, QColor(0, 30, 120), QColor(40, 100, 220));
    p.drawPolygon(arrow);
}

void DrawFilmStrip(QPainter& p)
{
    // Without a pen a rectangle covers just its own area, so whole coordinates give sharp edges
    // here.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(45, 45, 45));
    p.drawRect(QRectF(4, 1, 16, 22));
    p.setBrush(Qt::white);
    // Five pairs of holes, at y = 2, 6, 10, 14 and 18.
    for (int y = 2; y < 22; y += 4) {
        p.drawRect(QRectF(5, y, 2, 2));
        p.drawRect(QRectF(17, y, 2, 2));
    }
    p.setBrush(QColor(120, 190, 255));
    p.drawRect(QRectF(8, 3, 8, 8));
    p.drawRect(QRectF(8, 13, 8, 8));
}

void DrawInformation(QPainter& p)
{
    Outline(p, QColor(0, 40, 130), QColor(30, 90, 210));
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The letter i: dot, stem, upper serif and foot. The parts overlap, which does not show
    // because they have one colour and no outline.
    p.drawEllipse(QPointF(12, 6.5), 2, 2);
    p.drawRect(QRectF(10.5, 10, 3, 8));
    p.drawRect(QRectF(9, 10, 2, 1.5));
    p.drawRect(QRectF(9, 16.5, 6, 1.5));
}

void DrawPlay(QPainter& p)
{
    Outline(p, QColor(0, 90, 0), QColor(40, 180, 50));
    p.drawPolygon(QPolygonF({{6.5, 3.5}, {19.5, 12}, {6.5, 20.5}}));
}

void DrawPause(QPainter& p)
{
    Outline(p, QColor(0, 20, 80), QColor(30, 60, 160));
    p.drawRect(QRectF(6.5, 4.5, 4, 15));
    p.drawRect(QRectF(13.5, 4.5, 4, 15));
}

void DrawStop(QPainter& p)
{
    Outline(p, QColor(100, 0, 0), QColor(210, 30, 30));
    p.drawRect(QRectF(5.5, 5.5, 13, 13));
}

void DrawOverlappingSquares(QPainter& p)
{
    Outline(p, QColor(0, 20, 100), QColor(30, 70, 220));
    p.drawRect(QRectF(2.5, 2.5, 12, 12));
    // Drawn second, so red covers the blue square where they overlap, from 9.5 to 14.5 both ways.
    Outline(p, QColor(110, 0, 0), QColor(220, 30, 30));
    p.drawRect(QRectF(9.5, 9.5, 12, 12));
}

}  // namespace

QPixmap DrawToolbarPicture(ToolbarPicture picture)
{
    QPixmap pm = Blank(kToolbarPictureSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // There is no default: an enumerator without a case here gives a fully transparent picture.
    switch (picture) {
    case ToolbarPicture::AddSources: DrawPage(p); break;
    case ToolbarPicture::ShowSources: DrawEnvelope(p); break;
    case ToolbarPicture::ShowBandwidth: DrawFilmStrip(p); break;
    case ToolbarPicture::ShowStatistics: DrawInformation(p); break;
    case ToolbarPicture::RunStart: DrawPlay(p); break;
    case ToolbarPicture::RunPause: DrawPause(p); break;
    case ToolbarPicture::RunStop: DrawStop(p); break;
    case ToolbarPicture::Automation: DrawOverlappingSquares(p); break;
    }
    return pm;
}

QIcon ToolbarIcon(ToolbarPicture picture) { return QIcon(DrawToolbarPicture(picture)); }

QPixmap DrawProgramIcon(int size)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64-unit grid: a channel plot, time across and bandwidth up,
    // with packets in the colours the displays use.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 52, 110));
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
    p.setBrush(QColor(8, 14, 30));
    p.drawRect(QRectF(11, 9, 45, 42));

    const QColor green(152, 245, 115), yellow(255, 255, 128), red(240, 80, 70);
    struct Block {
        double x, y, w;
        QColor c;
    };
    // Rows start 10 units apart and are 6 high, so they span y 12 to 48 and stay inside the dark
    // plot area, which runs from 9 to 51.
    const Block blocks[] = {
        {13, 12, 12, green},  {29, 12, 8, yellow}, {41, 12, 13, green},   //
        {17, 22, 16, yellow}, {37, 22, 10, green},                        //
        {13, 32, 9, green},   {26, 32, 7, red},    {36, 32, 18, yellow},  //
        {20, 42, 14, green},  {40, 42, 9, green},
    };
    for (const Block& b : blocks) {
        p.setBrush(b.c);
        p.drawRect(QRectF(b.x, b.y, b.w, 6));
    }
    // The pen scales with the grid: its 3 units are 0.75 pixels at size 16 and 3 pixels at 64.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 7), QPointF(9, 54));
    p.drawLine(QPointF(9, 54), QPointF(58, 54));
    return pm;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted separately, which keeps small icons sharper than shrinking one large
    // pixmap would.
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawProgramIcon(size));
    return icon;
}
