#include "ui/displays/futureevents.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/eventqueue.h"
#include "core/simulation.h"
#include "protocols/macprotocol.h"
#include "workbench/eventoutcome.h"
#include "sources/datasource.h"
#include "ui/common/dlu.h"
#include "ui/displays/presentation.h"

namespace {

// A running run changes the list at every event: a few looks a second.
constexpr int kRefreshMs = 250;

// Refresh fills its cells by position in this order, and the heading labels and column widths
// follow it too, so a change here must be made in all of them.
enum Column { kOrder, kTime, kIn, kKind, kSource, kProtocol, kColumns };

// Bit 0 of the flags counts for arrivals only; an event of another kind keeps its plain name even
// with the bit set.
QString KindText(const CSimEvent& e)
{
    const QString kind = QString::fromLatin1(EventKindName(e.m_type));
    // An arrival that asks for a reservation says so.
    return e.m_type == kEventArrival && (e.m_flags & 1u) ? kind + QStringLiteral(" (reservation request)") : kind;
}

QString ProtocolOf(int32_t source)
{
    const CDataSource* s = LoggedSource(source);
    if (!s) return QString();
    // Tested before the lookup below, so m_protocolindex serves as an index only when the source
    // has a serving instance; otherwise the cell stays blank.
    if (ServingInstance(*s) < 0) return QString();
    return QString::fromStdString(ProtocolName(theSim.m_protocols.Instance(s->m_protocolindex)->Kind()));
}

}  // namespace

CFutureEventsDlg::CFutureEventsDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags),
      m_table(new QTableWidget(0, kColumns, this)),
      m_count(new QSpinBox(this)),
      m_note(new QLabel(this)),
      m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Future Events"));
    setObjectName(QStringLiteral("dlg_future"));
    resize(520, 340);
    m_count->setRange(1, 200);
    m_count->setValue(20);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Next:"), this);
    label->setBuddy(m_count);
    top->addWidget(label);
    top->addWidget(m_count);
    top->addWidget(new QLabel(QStringLiteral("events"), this));
    top->addStretch(1);
    m_table->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Time (ms)"), QStringLiteral("In (ms)"),
                                        QStringLiteral("Event"), QStringLiteral("Source"), QStringLiteral("Protocol")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {34, 110, 80, 170, 50};
    for (int c = 0; c < 5; ++c) m_table->setColumnWidth(c, widths[c]);
    m_note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_note);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CFutureEventsDlg::Refresh);
    connect(m_count, &QSpinBox::valueChanged, this, &CFutureEventsDlg::Refresh);
    FollowPresentationText(this);
}

std::vector<CSimEvent> CFutureEventsDlg::NextEvents(int n)
{
    std::vector<CSimEvent> out;
    // Turning away n <= 0 also protects the cast below: for n = 0, n - 1 would become a huge
    // size_t. With n = 20 the queue is asked for 19 events.
    if (!theSim.m_running || !theSim.m_curevent || n <= 0) return out;
    // The run stands before its current event, which the queue has given up.
    out.push_back(*theSim.m_curevent);
    for (const CSimEvent& e : theEventQueue.PendingFirst(static_cast<size_t>(n - 1))) out.push_back(e);
    return out;
}

void CFutureEventsDlg::Refresh()
{
    const std::vector<CSimEvent> events = NextEvents(m_count->value());
    m_note->setText(theSim.m_running
                        ? QStringLiteral("The first is the event the run handles next.")
                        : QStringLiteral("No run: the events to come show while a run goes, stands still or steps."));
    // Shrinking deletes the items of the rows cut off; growing adds rows without items, which the
    // loop below creates.
    m_table->setRowCount(static_cast<int>(events.size()));
    // Read once, so that all rows count from the same moment: at 10 ms, an event due at 12.5 shows
    // 2.500.
    const double now = theSim.m_time;
    for (int r = 0; r < static_cast<int>(events.size()); ++r) {
        const CSimEvent& e = events[static_cast<size_t>(r)];
        // Source indices start at 0 and show from 1; widening to 64 bits first keeps the addition
        // from overflowing.
        const QString cells[kColumns] = {QString::number(r + 1),
                                         QString::number(e.m_time, 'f', 3),
                                         QString::number(e.m_time - now, 'f', 3),
                                         KindText(e),
                                         QString::number(int64_t(e.m_source) + 1),
                                         ProtocolOf(e.m_source)};
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = m_table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                if (c != kKind && c != kProtocol) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_table->setItem(r, c, item);
            }
            if (item->text() != cells[c]) item->setText(cells[c]);
        }
    }
}

void CFutureEventsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filled before the timer starts, or the rows from the last showing would stand until the
    // first tick.
    Refresh();
    m_timer->start();
}

void CFutureEventsDlg::hideEvent(QHideEvent* event)
{
    // Hidden, it costs the run nothing.
    m_timer->stop();
    QDialog::hideEvent(event);
}
