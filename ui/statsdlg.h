#pragma once
#include <QDialog>
#include <QRect>
#include <QString>
#include <utility>
#include <vector>

#include "memdc.h"

// "Simulation Statistics": the running totals of the run.
class CStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatsDlg(QWidget* parent = nullptr);

    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    // The lines as they would be written now: the height of each and its text.
    static std::vector<std::pair<int, QString>> Lines();

    void PaintCanvas(QPainter& d) const;
    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }

private:
    void PaintView(QPainter& target);

    QFont m_font;
    QRect m_displayrect;
    QRect m_canvas;
    CBackgroundBitmap m_canvasbuffer;
    CCanvasView* m_view = nullptr;
};
