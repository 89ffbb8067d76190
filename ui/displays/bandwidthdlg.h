#pragma once
#include "pictures/bandwidth.h"
#include "ui/displays/displaywindow.h"

// "Bandwidth": the time-by-bandwidth plot of the channel.
class CBandwidthDlg : public CDisplayWindow {
    Q_OBJECT
public:
    explicit CBandwidthDlg(QWidget* parent = nullptr);
    // Canvas and scroll ranges; does not repaint.
    void Reset();

    pictures::Picture& Drawing() override { return m_plot; }

private:
    pictures::Bandwidth m_plot;
};
