#pragma once
#include <QDialog>

// "Add Data sources": builds the population of sources. Its list of current
// sources mirrors theSim.m_sources row for row.
class CAddSourcesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddSourcesDlg(QWidget* parent = nullptr);

    // The "&Add" and "Delete Selected sources" buttons (disabled during a run).
    void EnableButtons(bool enable);
    // The list rebuilt from theSim.m_sources, and the label and the check box
    // from theSim and m_usebuiltin (after sources were replaced wholesale).
    void RefreshFromSim();

    int m_usebuiltin = 0;
};
