#include "ui/sources/inspectors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/simulation.h"
#include "workbench/eventoutcome.h"
#include "workbench/inspection.h"
#include "sources/datasource.h"
#include "ui/displays/eventlog.h"
#include "ui/displays/presentation.h"
#include "ui/shell/windowplaces.h"

namespace {

// Often enough to follow a run by eye; each look is a few field reads.
constexpr int kRefreshMs = 250;

std::vector<InspectorRow> Converted(const InspectionRows& rows)
{
    std::vector<InspectorRow> out;
    for (const auto& [name, value] : rows) out.push_back({QString::fromStdString(name), QString::fromStdString(value)});
    return out;
}

// Compares addresses without dereferencing the argument, so a pointer to a deleted source may be
// passed. The smaller of the count and the vector's size bounds the search: with a count of 3 and
// 2 entries, just 0 and 1 are examined.
int IndexOf(const CDataSource* source)
{
    const int n = std::min<int>(theSim.m_numsources, static_cast<int>(theSim.m_sources.size()));
    for (int i = 0; i < n; ++i)
        if (theSim.m_sources[static_cast<size_t>(i)].get() == source) return i;
    return -1;
}

}  // namespace

std::vector<InspectorRow> SourceRows(const CDataSource& s) { return Converted(SourceInspection(s)); }

std::vector<InspectorRow> PacketRows(const CSimEvent& e, const CEventLogModel* log)
{
    std::vector<InspectorRow> rows = Converted(PacketInspection(e));
    QString fate;
    // Asked before the log, so a pending event is reported as pending whatever the log holds.
    if (IsTheNextEvent(e))
        fate = QStringLiteral("not yet handled: the run's next event");
    else if (const LogRow* r = log ? log->Find(e.m_time, e.m_source, e.m_type) : nullptr)
        fate = CEventLogModel::Text(*r, CEventLogModel::kOutcome);
    // Reached empty when there is no log, no matching row, or a row without outcome text.
    if (fate.isEmpty())
        fate = e.m_type == kEventDelivery ? QStringLiteral("delivered")
                                          : QStringLiteral(
                                                "not recorded (the Event Log records each event's fate "
                                                "while it is open)");
    rows.push_back({QStringLiteral("Fate"), fate});
    return rows;
}

// ---------------------------------------------------------------- windows

CInspectorDlg::CInspectorDlg(QWidget* parent, const QString& title)
    : QDialog(parent, Qt::Tool),
      m_names(new QLabel(this)),
      m_values(new QLabel(this)),
      m_timer(new QTimer(this))
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    m_values->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_names->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_values->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    row->addWidget(m_names);
    row->addSpacing(12);
    row->addWidget(m_values, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CInspectorDlg::Refresh);
    m_timer->start();
    FollowPresentationText(this);
}

std::vector<InspectorRow> CInspectorDlg::Rows() const { return m_rows; }

QString CInspectorDlg::Text() const
{
    QStringList lines;
    for (const InspectorRow& r : m_rows) lines << r.name + QStringLiteral(": ") + r.value;
    return lines.join(QLatin1Char('\n'));
}

void CInspectorDlg::Refresh()
{
    std::vector<InspectorRow> rows = Read();
    // Unchanged rows leave the labels alone, so text the user has selected for copying stays
    // selected until a value changes.
    if (rows == m_rows) return;
    m_rows = std::move(rows);
    QStringList names, values;
    for (const InspectorRow& r : m_rows) {
        names << r.name + QLatin1Char(':');
        values << r.value;
    }
    m_names->setText(names.join(QLatin1Char('\n')));
    m_values->setText(values.join(QLatin1Char('\n')));
}

// The index must be valid, as it is used unchecked; OpenSource tests it beforehand.
CSourceInspectorDlg::CSourceInspectorDlg(QWidget* parent, int index)
    : CInspectorDlg(parent, QStringLiteral("Source %1").arg(index + 1)),
      m_source(theSim.m_sources[static_cast<size_t>(index)].get())
{
    setObjectName(QStringLiteral("dlg_source_inspector"));
    Refresh();
}

int CSourceInspectorDlg::Index() const
{
    if (m_gone) return -1;
    const int k = IndexOf(m_source);
    // The first failed search is final: later calls return -1 without comparing the pointer again.
    m_gone = k < 0;
    return k;
}

std::vector<InspectorRow> CSourceInspectorDlg::Read() const
{
    const int k = Index();
    // Returning here keeps the deleted object from being read; past this point k is a valid index.
    if (k < 0) return {{QStringLiteral("Source"), QStringLiteral("deleted")}};
    std::vector<InspectorRow> rows{{QStringLiteral("Source"), QString::number(k + 1)}};
    for (InspectorRow& r : SourceRows(*theSim.Source(k))) rows.push_back(std::move(r));
    return rows;
}

// Keeps the address of the caller's log pointer, which must outlive the window and is followed at
// each read. No rows are filled in here, because the mark arrives with Show.
CPacketInspectorDlg::CPacketInspectorDlg(QWidget* parent, const CEventLogModel* const* log)
    : CInspectorDlg(parent, QStringLiteral("Packet")),
      m_log(log)
{
    setObjectName(QStringLiteral("dlg_packet_inspector"));
}

void CPacketInspectorDlg::Show(const CSimEvent& mark)
{
    m_mark = mark;
    // Widened before adding 1, so the addition cannot overflow a narrower type.
    setWindowTitle(QStringLiteral("Packet of Source %1").arg(int64_t(mark.m_source) + 1));
    Refresh();
}

std::vector<InspectorRow> CPacketInspectorDlg::Read() const { return PacketRows(m_mark, *m_log); }

// ---------------------------------------------------------------- manager

CInspectors::CInspectors(QWidget* frame, const CEventLogModel* log)
    : QObject(frame),
      m_frame(frame),
      m_log(log)
{}

CSourceInspectorDlg* CInspectors::OpenSource(int index)
{
    if (!LoggedSource(index)) return nullptr;
    for (const QPointer<CSourceInspectorDlg>& d : m_sources) {
        // Closed windows are null here. Index gives the present position: a window opened at 4
        // answers for 3 once an earlier source is removed.
        if (d && d->Index() == index) {
            d->showNormal();
            RaiseWindow(d);
            d->activateWindow();
            return d;
        }
    }
    auto* d = new CSourceInspectorDlg(m_frame, index);
    // One beside the other, so that several can be read at once.
    const int open = static_cast<int>(SourceInspectors().size());
    // The count was taken before the new window is stored. With 3 open the offset is (-80, -60);
    // with 8 it is back at (-200, -150).
    d->move(m_frame->geometry().center() + QPoint(40 * (open % 8) - 200, 30 * (open % 8) - 150));
    m_sources.emplace_back(d);
    d->show();
    d->activateWindow();
    return d;
}

CPacketInspectorDlg* CInspectors::OpenPacket(const CSimEvent& mark)
{
    // Positioned at creation only, so a window that is still open stays where the user moved it.
    if (!m_packet) {
        m_packet = new CPacketInspectorDlg(m_frame, &m_log);
        m_packet->move(m_frame->geometry().center() + QPoint(120, -150));
    }
    m_packet->Show(mark);
    if (!m_packet->isVisible()) m_packet->show();
    RaiseWindow(m_packet);
    return m_packet;
}

void CInspectors::RefreshAll()
{
    for (CSourceInspectorDlg* d : SourceInspectors()) d->Refresh();
    if (m_packet) m_packet->Refresh();
}

// Drops the null pointers that closed windows leave in m_sources.
std::vector<CSourceInspectorDlg*> CInspectors::SourceInspectors() const
{
    std::vector<CSourceInspectorDlg*> open;
    for (const QPointer<CSourceInspectorDlg>& d : m_sources)
        if (d) open.push_back(d);
    return open;
}
