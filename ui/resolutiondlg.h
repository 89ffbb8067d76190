#pragma once
#include <QDialog>

// "Display Resolution": the time scales and widths of the two time displays
// and the pause between events.
class CResolutionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResolutionDlg(QWidget* parent = nullptr);
};
