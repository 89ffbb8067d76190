#pragma once
#include <QDialog>

// "About Tarno": the program icon, the version and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
