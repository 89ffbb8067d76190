#pragma once
#include <QDialog>

// "Data Sources": the packet timeline, one row per source.
class CSourceDisplayDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSourceDisplayDlg(QWidget* parent = nullptr);
    // Canvas for n rows and the scroll ranges; does not repaint.
    void Reset(int n);
    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);
};
