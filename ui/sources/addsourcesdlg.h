#pragma once
#include <QDialog>
#include <QTreeWidget>
#include <cstdint>

class CDataSource;
class CPoissonPropsDlg;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The list of current sources. A double-click on a row names the row's
// zero-based index.
class CSourceListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSourceListCtrl(QWidget* parent = nullptr);

signals:
    void RowDoubleClicked(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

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

    // Members to controls (save false) or controls to members (save true).
    bool UpdateData(bool save);

    // Of the four types only the first makes sources: what type 1, 2 or 3
    // says on "&Add" (and in its tooltip) instead of doing nothing.
    static QString TypeNote(int type);

    QPushButton* m_deletebutton = nullptr;
    QPushButton* m_addbutton = nullptr;
    CSourceListCtrl* m_sourcelist = nullptr;
    QListWidget* m_typelist = nullptr;
    uint32_t m_numtoadd = 0;
    int m_usebuiltin = 0;
    QString m_defaultlabel;

    QLineEdit* m_countedit = nullptr;
    QCheckBox* m_builtinbox = nullptr;
    QLabel* m_defaultstatic = nullptr;
    QPushButton* m_choosebutton = nullptr;
    QPushButton* m_defaultbutton = nullptr;

signals:
    // A double-click on the row of a source.
    void SourceDoubleClicked(int source);

public slots:
    void OnAdd();
    void OnDeleteSelected();
    void OnChooseProtocol();
    void OnDefaultProtocol();
    void OnUseBuiltIn();

private:
    void AppendRow(const CDataSource& source, int row);
    void CreateSources(const CPoissonPropsDlg& props);
    // The list no longer matches theSim.m_sources (they were replaced behind
    // its back): rebuild it and report that the selection is gone.
    bool RepairMirror();
};
