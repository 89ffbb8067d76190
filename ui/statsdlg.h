#pragma once
#include <QDialog>

// "Simulation Statistics": the running totals of the run.
class CStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatsDlg(QWidget* parent = nullptr);

    // Repaint the drawing area at once, erasing the background first or not.
    void RepaintArea(bool erase);
};
