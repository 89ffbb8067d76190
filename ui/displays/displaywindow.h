#pragma once
#include <QDialog>
#include <QFont>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

#include "core/simevent.h"

#include "pictures/canvas.h"
#include "ui/displays/displaysize.h"
#include "ui/displays/memdc.h"

namespace pictures {
class Picture;
class StyledPicture;
}  // namespace pictures

class QScrollBar;
class QTimer;

Q_DECLARE_METATYPE(CSimEvent)

// What the two time displays (the bandwidth plot and the source timeline)
// share: a canvas seen through a scrolled, resizable drawing area, painted
// through the window's CMemDC, and a context menu that exports the canvas
// as a PNG file. Each window supplies its picture.
class CDisplayWindow : public QDialog {
    Q_OBJECT
public:
    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);

    // What the window shows, drawn without Qt.
    virtual pictures::Picture& Drawing() = 0;
    // A size for the window that its canvas may not allow yet (the place of
    // the last session, before the sources are there): taken as soon as the
    // canvas allows it, unless the window is resized meanwhile.
    void WantSize(const QSize& size)
    {
        m_size.Want(size);
        m_size.SetCanvas(m_canvas.size());
    }

    // The whole canvas as it would be painted now on a new canvas; a null
    // image when the canvas is empty.
    QImage Picture();
    // Writes Picture() as a PNG file; says what went wrong when it cannot.
    bool ExportPng(const QString& path);

    QRect DisplayRect() const { return m_displayrect; }
    QRect Canvas() const { return m_canvas; }
    QScrollBar* VScroll() const { return m_vscroll; }
    QScrollBar* HScroll() const { return m_hscroll; }
    // The scroll ranges' far ends, counted as the positions plus the page
    // less one: the largest position is the range end - 39.
    int VRangeEnd() const { return m_vrangeend; }
    int HRangeEnd() const { return m_hrangeend; }
    const CBackgroundBitmap& CanvasBuffer() const { return m_canvasbuffer; }
    // The canvas point under a point of the window's client area.
    QPoint CanvasPoint(const QPoint& client) const;
    // The packet mark drawn on top at a canvas point, if any.
    std::optional<CSimEvent> MarkAt(const QPoint& canvas);

signals:
    // A click (not a double-click) on a packet mark: that packet as it was.
    void MarkClicked(const CSimEvent& mark);

protected:
    // The window at its first size, with its frame and scroll bars placed
    // there; exportName is the file name the export offers first.
    CDisplayWindow(QWidget* parent, Qt::WindowFlags flags, const QSize& size, const QRect& frame, const QRect& vbar,
                   const QRect& hbar, const QString& exportName);

    // After the picture's canvas changed: the largest window size and the
    // scroll ranges follow, the positions go back to 0. Does not repaint.
    void CanvasChanged();
    // picture in presentation mode's style or the default's, now and at
    // every switch; switched on, the window grows to show more of it, and
    // switched off it takes the size it had before.
    void FollowPresentationStyle(pictures::StyledPicture& picture);

    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    QRect m_displayrect;
    QRect m_canvas;
    QScrollBar* m_vscroll = nullptr;
    QScrollBar* m_hscroll = nullptr;
    QFrame* m_frame = nullptr;
    int m_hpos = 0;
    int m_vpos = 0;

private:
    void PaintView(QPainter& target);
    void OnScroll();

    QString m_exportname;
    CBackgroundBitmap m_canvasbuffer;
    // The window's own pixels, drawn on when there is no canvas.
    pictures::Canvas m_surface;
    int m_vrangeend = 0;
    int m_hrangeend = 0;
    CCanvasView* m_view = nullptr;
    CDisplaySize m_size;
    // A click waits out the double-click time, so that a double-click is
    // not a click as well.
    QTimer* m_clicktimer = nullptr;
    std::optional<CSimEvent> m_clicked;
    QPoint m_pressed;
    QSize m_plainsize;  // the size before presentation mode, once it is on
};
