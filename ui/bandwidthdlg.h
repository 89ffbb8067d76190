#pragma once
#include <QDialog>
#include <QRect>

#include "displaysize.h"
#include "memdc.h"

class QScrollBar;

// "Bandwidth": the time-by-bandwidth plot of the channel.
class CBandwidthDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBandwidthDlg(QWidget* parent = nullptr);
    // Canvas and scroll ranges; does not repaint.
    void Reset();
    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    // The picture in canvas coordinates. The margins around the plot are
    // left as earlier paints left them.
    void PaintCanvas(QPainter& d) const;
    // The same picture wherever it can be seen: in shown, and in the margins,
    // which keep what each paint leaves there. Inside the plot and outside
    // shown, what lies there is covered by the next paint before it shows.
    void PaintCanvas(QPainter& d, const QRect& shown) const;

    // The whole canvas as it would be painted now; a null image when the
    // canvas is empty.
    QImage Picture() const;
    // Writes Picture() as a PNG file; says what went wrong when it cannot.
    bool ExportPng(const QString& path) const;

    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }
    QScrollBar* VScroll() const { return m_vscroll; }
    QScrollBar* HScroll() const { return m_hscroll; }
    int VRangeEnd() const { return m_vrangeend; }
    int HRangeEnd() const { return m_hrangeend; }
    const CBackgroundBitmap& CanvasBuffer() const { return m_canvasbuffer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void PaintView(QPainter& target);
    void OnScroll();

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
    mutable tarnodraw::CNumberLabels m_labels{tarnodraw::DisplayFont(), tarnodraw::Red()};
    // Where the plot lay at the last paint, and whether it ever moved.
    mutable QRect m_plot;
    mutable bool m_plotmoved = false;
};
