#include "ui/displays/eventlog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/runcontrol.h"
#include "core/simevent.h"
#include "core/simulation.h"
#include "sources/datasource.h"
#include "ui/common/dlu.h"
#include "ui/displays/presentation.h"

namespace {

// The view is brought up to date this often while the log records.
constexpr int kFlushMs = 100;

}  // namespace

// ---------------------------------------------------------------- model

int CEventLogModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CEventLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString CEventLogModel::Text(const LogRow& r, int column)
{
    switch (column) {
    // Fixed notation with three decimals: 12.5 is shown as 12.500.
    case kTime: return QString::number(r.time, 'f', 3);
    case kKind: return QString::fromLatin1(EventKindName(r.type));
    // Sources are stored from 0 and shown from 1. Widening first keeps the addition from
    // overflowing at the largest int32_t.
    case kSource: return QString::number(int64_t(r.source) + 1);
    case kProtocol: return QString::fromStdString(ProtocolName(r.protocol));
    case kOutcome: return QString::fromLatin1(LogOutcomeText(r.outcome));
    default: return QString();
    }
}

QVariant CEventLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return QVariant();
    if (role == Qt::DisplayRole) return Text(Row(index.row()), index.column());
    if (role == Qt::TextAlignmentRole && (index.column() == kTime || index.column() == kSource))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant CEventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    // The order has to match the column constants used in Text.
    static const char* const names[kColumns] = {"Time (ms)", "Event", "Source", "Protocol", "Outcome"};
    return section >= 0 && section < kColumns ? QVariant(QString::fromLatin1(names[section])) : QVariant();
}

// Expects rows in ascending seq, all newer than those already held. m_all takes the batch and is
// trimmed to kCapacity, then m_shown is brought into line with it.
void CEventLogModel::Append(const std::vector<LogRow>& rows)
{
    if (rows.empty()) return;
    for (const LogRow& r : rows) m_all.push_back(r);
    while (m_all.size() > size_t(kCapacity)) m_all.pop_front();
    // The oldest number still held. With a capacity of 4, rows 1 to 4 and a batch of 5 and 6 leave
    // 3 to 6, so oldest is 3 and rows 1 and 2 leave the view.
    const uint64_t oldest = m_all.front().seq;

    // Rows that fell out of the window go from the top, then the new ones
    // come in at the bottom: two notifications per batch, whatever its size.
    size_t gone = 0;
    while (gone < m_shown.size() && m_shown[gone].seq < oldest) ++gone;
    // Counted ahead because beginInsertRows needs the exact range before anything changes. The seq
    // test matters when a batch exceeds the capacity and its own first rows were trimmed.
    size_t fresh = 0;
    for (const LogRow& r : rows)
        if (r.seq >= oldest && Passes(r)) ++fresh;
    if (gone == m_shown.size() && fresh >= size_t(kCapacity) / 2) {
        // Nearly everything changes: one reset is cheaper for the view.
        beginResetModel();
        m_shown.clear();
        for (const LogRow& r : rows)
            if (r.seq >= oldest && Passes(r)) m_shown.push_back(r);
        endResetModel();
        return;
    }
    if (gone > 0) {
        // The range is inclusive, hence the minus one; the test above keeps an empty range from
        // being announced.
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone) - 1);
        m_shown.erase(m_shown.begin(), m_shown.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    if (fresh > 0) {
        const int first = static_cast<int>(m_shown.size());
        // With 10 rows shown and 3 fresh ones, the range is 10 to 12.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(fresh) - 1);
        for (const LogRow& r : rows)
            if (r.seq >= oldest && Passes(r)) m_shown.push_back(r);
        endInsertRows();
    }
}

// Searches from the newest row back, so the latest of several matches wins; null if none matches.
// Times are compared exactly, so pass the time as the event carried it. The pointer leads into
// m_all and must not be kept past the row's removal.
const LogRow* CEventLogModel::Find(double time, int32_t source, int32_t type) const
{
    for (auto it = m_all.rbegin(); it != m_all.rend(); ++it)
        if (it->time == time && it->source == source && it->type == type) return &*it;
    return nullptr;
}

void CEventLogModel::Clear()
{
    // The source filter survives a clear and applies to the rows that follow.
    beginResetModel();
    m_all.clear();
    m_shown.clear();
    endResetModel();
}

// Takes a source counted from 0; a negative number shows all sources. Rebuilding from m_all brings
// back rows that the previous filter hid.
void CEventLogModel::SetSourceFilter(int source)
{
    beginResetModel();
    m_filter = source < 0 ? -1 : source;
    m_shown.clear();
    for (const LogRow& r : m_all)
        if (Passes(r)) m_shown.push_back(r);
    endResetModel();
}

// ---------------------------------------------------------------- window

CEventLogDlg::CEventLogDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Event Log"));
    resize(600, 320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("&Source:"), this));
    m_filter = new QComboBox(this);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    static_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(m_filter);
    top->addWidget(m_filter);
    top->addStretch(1);
    m_copy = new QPushButton(QStringLiteral("&Copy"), this);
    m_copy->setToolTip(QStringLiteral("Copy the selected rows, or every row shown, to the clipboard"));
    m_copy->setAutoDefault(false);
    top->addWidget(m_copy);
    layout->addLayout(top);

    m_model = new CEventLogModel;
    m_model->setParent(this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights: the view then never measures its rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {120, 130, 50, 70};
    for (int c = 0; c < 4; ++c) m_view->setColumnWidth(c, widths[c]);
    layout->addWidget(m_view, 1);

    SetSourceCount(theSim.m_numsources);
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_model->SetSourceFilter(i <= 0 ? -1 : i - 1);
        m_view->scrollToBottom();
    });
    connect(m_copy, &QPushButton::clicked, this, &CEventLogDlg::CopyToClipboard);
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_view);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &CEventLogDlg::CopyToClipboard);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit SourceActivated(m_model->Row(index.row()).source);
    });

    m_flushtimer = new QTimer(this);
    m_flushtimer->setInterval(kFlushMs);
    connect(m_flushtimer, &QTimer::timeout, this, &CEventLogDlg::Flush);
    FollowPresentationText(this);
}

// The trace hook holds a bare pointer to this window, so it has to be removed before the window
// goes.
CEventLogDlg::~CEventLogDlg() { StopRecording(); }

void CEventLogDlg::SetSourceCount(int n)
{
    // Flush calls this each time, so an unchanged count must cost nothing and leave the user's
    // choice alone.
    if (n == m_sourcecount) return;
    m_sourcecount = n;
    const int current = m_filter->currentIndex();
    // Clearing and refilling would otherwise fire currentIndexChanged and change the filter
    // midway.
    const QSignalBlocker block(m_filter);
    m_filter->clear();
    m_filter->addItem(QStringLiteral("All"));
    for (int i = 1; i <= n; ++i) m_filter->addItem(QString::number(i));
    // A source that no longer exists shows every source again.
    const int keep = current >= 0 && current <= n ? current : 0;
    m_filter->setCurrentIndex(keep);
    // The blocked signal cannot update the filter, so it is done here. If entry 5 was chosen and n
    // drops to 3, keep is 0 and the filter becomes -1.
    if (keep != current) m_model->SetSourceFilter(keep - 1);
}

void CEventLogDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StartRecording();
}

void CEventLogDlg::hideEvent(QHideEvent* event)
{
    // Hidden, it records nothing and costs the run nothing.
    StopRecording();
    QDialog::hideEvent(event);
}

void CEventLogDlg::StartRecording()
{
    if (m_recording) return;
    m_recording = true;
    theRunControl.SetTraceHook(&CEventLogDlg::Hook, this);
    m_flushtimer->start();
}

void CEventLogDlg::StopRecording()
{
    if (!m_recording) return;
    // Brings the pending row and the rows since the last timer tick into the table before
    // recording ends.
    Flush();
    m_recording = false;
    theRunControl.SetTraceHook(nullptr, nullptr);
    m_flushtimer->stop();
}

void CEventLogDlg::Hook(void* context, const CSimEvent& e) { static_cast<CEventLogDlg*>(context)->Record(e); }

void CEventLogDlg::Record(const CSimEvent& e)
{
    // Must come first: there is a single pending slot, and the previous event's outcome would be
    // lost once the slot and its rule are reused.
    Settle();
    LogRow& r = m_pending.row;
    // Never set back by Clear, so numbers stay ascending for the model.
    r.seq = ++m_seq;
    r.time = e.m_time;
    r.source = e.m_source;
    r.type = e.m_type;
    r.outcome = LogOutcome::kNone;
    // Before looks at the event ahead of its handling, and After gives the outcome in Settle. A
    // negative instance means there is no protocol to name, so the kind stays empty.
    const int32_t instance = m_pending.rule.Before(e);
    r.protocol = instance >= 0 ? theSim.m_protocols.Instance(instance)->Kind() : "";
    m_pending.waiting = true;
}

void CEventLogDlg::Settle()
{
    // Makes a repeated call harmless: a row is pushed once, whether Record, Flush or Clear settles
    // it.
    if (!m_pending.waiting) return;
    m_pending.waiting = false;
    m_pending.row.outcome = m_pending.rule.After();
    m_fresh.Push(m_pending.row);
}

void CEventLogDlg::Flush()
{
    // Whatever was recorded last has been handled by now: the pump and the
    // run's end come between two events.
    Settle();
    SetSourceCount(theSim.m_numsources);
    if (m_fresh.Empty()) return;
    // The position is judged before Append, as new rows raise the maximum: a bar at 40 of 40 is at
    // the end, but at 40 of 50 it would look scrolled up.
    QScrollBar* bar = m_view->verticalScrollBar();
    // Follows the run unless the user has scrolled up to read.
    const bool follow = bar->value() >= bar->maximum();
    m_model->Append(m_fresh.InOrder());
    m_fresh.Clear();
    if (follow) m_view->scrollToBottom();
}

void CEventLogDlg::Clear()
{
    // Settling first moves the pending row into m_fresh, where it is cleared with the rest; left
    // pending, it would turn up in the emptied log.
    Settle();
    m_fresh.Clear();
    m_model->Clear();
}

QString CEventLogDlg::SelectedText() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows()) rows << i.row();
    // The selection model lists rows in no promised order; sorting restores the table's.
    std::sort(rows.begin(), rows.end());
    // With nothing selected, all rows that pass the filter are taken.
    if (rows.isEmpty())
        for (int i = 0; i < m_model->rowCount(); ++i) rows << i;
    QStringList lines;
    QStringList heading;
    for (int c = 0; c < CEventLogModel::kColumns; ++c) heading << m_model->headerData(c, Qt::Horizontal).toString();
    // Tabs between cells and a newline after each line let a spreadsheet paste the text as a
    // table. The heading is written even when there are no rows.
    lines << heading.join(QLatin1Char('\t'));
    for (int row : rows) {
        QStringList cells;
        for (int c = 0; c < CEventLogModel::kColumns; ++c) cells << CEventLogModel::Text(m_model->Row(row), c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CEventLogDlg::CopyToClipboard() const { QApplication::clipboard()->setText(SelectedText()); }
