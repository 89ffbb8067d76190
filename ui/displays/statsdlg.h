#pragma once
#include <QDialog>
#include <QRect>

#include "ui/displays/memdc.h"
#include "pictures/stats.h"

// "Simulation Statistics": the running totals of the run.
class CStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatsDlg(QWidget* parent = nullptr);

    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    pictures::Picture& Drawing() { return m_stats; }
    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }

private:
    void PaintView(QPainter& target);

    QRect m_displayrect;
    QRect m_canvas;
    pictures::Stats m_stats;
    CBackgroundBitmap m_canvasbuffer;
    // The window's own pixels, drawn on when there is no canvas.
    pictures::Canvas m_surface;
    CCanvasView* m_view = nullptr;
};
