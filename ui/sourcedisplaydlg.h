#pragma once
#include <QDialog>
#include <QRect>
#include <QString>

#include "displaysize.h"
#include "memdc.h"

class QScrollBar;

// "Data Sources": the packet timeline, one row per source.
class CSourceDisplayDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSourceDisplayDlg(QWidget* parent = nullptr);
    // Canvas for n rows and the scroll ranges; does not repaint.
    void Reset(int n);
    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    // The picture in canvas coordinates, drawn where it meets area (the
    // whole canvas when area is empty).
    void PaintCanvas(QPainter& d, const QRect& area = QRect()) const;
    // The text of the box a double-click at client height y brings up, or an
    // empty text when no source's row lies there.
    QString InfoText(int y) const;

    // The whole canvas as it would be painted now; a null image when the
    // canvas is empty.
    QImage Picture() const;
    // Writes Picture() as a PNG file; says what went wrong when it cannot.
    bool ExportPng(const QString& path) const;

    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }
    QScrollBar* VScroll() const { return m_vscroll; }
    QScrollBar* HScroll() const { return m_hscroll; }
    // The scroll ranges' far ends, counted as the positions plus the page
    // less one: the largest position is the range end - 39.
    int VRangeEnd() const { return m_vrangeend; }
    int HRangeEnd() const { return m_hrangeend; }
    const CBackgroundBitmap& CanvasBuffer() const { return m_canvasbuffer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PaintView(QPainter& target);
    // Bars of rows firstRow to endRow - 1; marks of the arrivals of sources
    // firstRow to endMarkRow - 1, whether or not they still exist.
    void DrawEvents(tarnodraw::CCanvasWriter& w, int firstRow, int endRow, int endMarkRow) const;
    void OnScroll();

    int m_canvasheight = 0;
    int m_canvaswidth = 560;
    QFont m_font;
    QRect m_displayrect;
    QRect m_canvas;
    CBackgroundBitmap m_canvasbuffer;
    QScrollBar* m_vscroll = nullptr;
    QScrollBar* m_hscroll = nullptr;
    int m_hpos = 0;
    int m_vpos = 0;
    int m_vrangeend = 0;
    int m_hrangeend = 0;
    CCanvasView* m_view = nullptr;
    QFrame* m_frame = nullptr;
    CDisplaySize m_size;
    mutable tarnodraw::CNumberLabels m_numbers{tarnodraw::DisplayFont(), tarnodraw::Red()};
};
