#pragma once
#include <QRect>

#include "displaywindow.h"
#include "memdc.h"

// "Bandwidth": the time-by-bandwidth plot of the channel.
class CBandwidthDlg : public CDisplayWindow {
    Q_OBJECT
public:
    explicit CBandwidthDlg(QWidget* parent = nullptr);
    // Canvas and scroll ranges; does not repaint.
    void Reset();

    // The picture in canvas coordinates (the whole of it when shown is
    // empty), wherever it can be seen: in shown, and in the margins around
    // the plot, which keep what each paint leaves there. Inside the plot and
    // outside shown, what lies there is covered by the next paint before it
    // shows.
    void PaintCanvas(QPainter& d, const QRect& shown = QRect()) const override;
    std::optional<CSimEvent> MarkAt(const QPoint& canvas) const override;

private:
    mutable tarnodraw::CNumberLabels m_labels{tarnodraw::DisplayFont(), tarnodraw::Red()};
    // Where the plot lay at the last paint, and whether it ever moved.
    mutable QRect m_plot;
    mutable bool m_plotmoved = false;
};
