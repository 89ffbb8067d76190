#pragma once
#include <QDialog>
#include <vector>

#include "core/simevent.h"

class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;

// "Future Events": the next events of the queue, in the order the run will
// handle them, with their time, kind and source. It follows the run while
// it stands still and steps, and a running one a few times a second.
class CFutureEventsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFutureEventsDlg(QWidget* parent = nullptr);

    // The events shown: the one the run stands before, then the queue's.
    static std::vector<CSimEvent> NextEvents(int n);
    void Refresh();

    QTableWidget* Table() const { return m_table; }
    QSpinBox* CountBox() const { return m_count; }
    QLabel* Note() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTableWidget* m_table;
    QSpinBox* m_count;
    QLabel* m_note;
    QTimer* m_timer;
};
