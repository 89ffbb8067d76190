#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <cstdint>
#include <deque>
#include <vector>

#include "workbench/eventoutcome.h"

struct CSimEvent;
class QComboBox;
class QPushButton;
class QTableView;
class QTimer;

struct LogRow {
    uint64_t seq = 0;
    double time = 0;
    int32_t source = 0;
    int32_t type = 0;
    const char* protocol = "";  // the Kind() of the source's instance
    LogOutcome outcome = LogOutcome::kNone;
};

// The rows of the log: the last kCapacity handled events, oldest first, of
// one source or of all. Fed in batches (Append), never per event, so that a
// view follows a fast run at the cost of a few updates a second.
class CEventLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kCapacity = 10000;
    enum Column { kTime, kKind, kSource, kProtocol, kOutcome, kColumns };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows newer than every row held, oldest first.
    void Append(const std::vector<LogRow>& rows);
    void Clear();
    // -1 for every source, else a source index.
    void SetSourceFilter(int source);
    int SourceFilter() const { return m_filter; }

    const LogRow& Row(int row) const { return m_shown[static_cast<size_t>(row)]; }
    // The newest row held of that event, shown or not; null when none.
    const LogRow* Find(double time, int32_t source, int32_t type) const;
    static QString Text(const LogRow& row, int column);

private:
    bool Passes(const LogRow& r) const { return m_filter < 0 || r.source == m_filter; }

    std::deque<LogRow> m_all;    // every source, at most kCapacity
    std::deque<LogRow> m_shown;  // those the filter lets through
    int m_filter = -1;
};

// "Event Log": the handled events of the run, newest at the bottom. It takes
// the run control's trace hook only while it is visible, so a run with the
// log hidden pays nothing for it.
class CEventLogDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEventLogDlg(QWidget* parent = nullptr);
    ~CEventLogDlg() override;

    // Brings what was recorded since the last flush into the view.
    void Flush();
    // A new run starts: the rows of the last one go.
    void Clear();
    // Offers sources 1 to n in the filter.
    void SetSourceCount(int n);
    // The shown rows as tab-separated text with a heading line.
    QString SelectedText() const;
    void CopyToClipboard() const;

    CEventLogModel* Model() const { return m_model; }
    QTableView* View() const { return m_view; }
    QComboBox* SourceFilter() const { return m_filter; }
    bool IsRecording() const { return m_recording; }

signals:
    // A row was double-clicked: the index of its source.
    void SourceActivated(int source);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void Hook(void* context, const CSimEvent& e);
    void Record(const CSimEvent& e);
    // Settles the fate of the event recorded last, which has been handled.
    void Settle();
    void StartRecording();
    void StopRecording();

    // The event recorded last, whose fate is settled once it is handled,
    // by the rule the page's log follows too.
    struct Pending {
        LogRow row;
        CEventOutcomeRule rule;
        bool waiting = false;
    };

    CEventLogModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QComboBox* m_filter = nullptr;
    QPushButton* m_copy = nullptr;
    QTimer* m_flushtimer = nullptr;
    bool m_recording = false;

    // Recorded since the last flush, oldest first; a ring of at most the
    // model's capacity, so a long stretch between flushes keeps the newest.
    CLatestRows<LogRow> m_fresh{CEventLogModel::kCapacity};
    Pending m_pending;
    uint64_t m_seq = 0;
    int m_sourcecount = -1;
};
