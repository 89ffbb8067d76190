#pragma once
#include <QRect>
#include <QString>

#include "displaywindow.h"
#include "memdc.h"

// "Data Sources": the packet timeline, one row per source.
class CSourceDisplayDlg : public CDisplayWindow {
    Q_OBJECT
public:
    explicit CSourceDisplayDlg(QWidget* parent = nullptr);
    // Canvas for n rows and the scroll ranges; does not repaint.
    void Reset(int n);

    // The picture in canvas coordinates, drawn where it meets area (the
    // whole canvas when area is empty).
    void PaintCanvas(QPainter& d, const QRect& area = QRect()) const override;
    // The source whose row lies at client height y, or -1.
    int SourceAtY(int y) const;
    std::optional<CSimEvent> MarkAt(const QPoint& canvas) const override;

signals:
    // A double-click on a source's row.
    void SourceDoubleClicked(int source);

protected:
    // Without a canvas the picture lands on the window itself, where only
    // the drawing area shows: drawing just that keeps a paint's cost to the
    // view's size, however many sources there are.
    QRect UnbufferedArea() const override { return m_displayrect; }
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Bars of rows firstRow to endRow - 1; marks of the arrivals of sources
    // firstRow to endMarkRow - 1, whether or not they still exist.
    void DrawEvents(tarnodraw::CCanvasWriter& w, int firstRow, int endRow, int endMarkRow) const;

    int m_canvasheight = 0;
    int m_canvaswidth = 560;
    mutable tarnodraw::CNumberLabels m_numbers{tarnodraw::DisplayFont(), tarnodraw::Red()};
};
