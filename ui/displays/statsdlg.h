#pragma once
#include <QDialog>
#include <QRect>

#include "pictures/stats.h"
#include "ui/displays/memdc.h"

class QFrame;

// "Simulation Statistics": the running totals of the run. Of a fixed size,
// but in presentation mode, where it grows to hold its larger lines and
// can be made larger still.
class CStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatsDlg(QWidget* parent = nullptr);

    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    pictures::Picture& Drawing() { return m_stats; }
    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintView(QPainter& target);
    void ShowPresentation(bool on);

    QRect m_displayrect;
    QRect m_canvas;
    pictures::Stats m_stats;
    CBackgroundBitmap m_canvasbuffer;
    // The window's own pixels, drawn on when there is no canvas.
    pictures::Canvas m_surface;
    CCanvasView* m_view = nullptr;
    QFrame* m_marker = nullptr;
    QSize m_base;  // the window's own, fixed size
    QRect m_baseframe;
};
