#pragma once
#include <QDialog>

// "Bandwidth": the time-by-bandwidth plot of the channel.
class CBandwidthDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBandwidthDlg(QWidget* parent = nullptr);
    // Canvas and scroll ranges; does not repaint.
    void Reset();
    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);
};
