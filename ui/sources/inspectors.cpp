#include "ui/sources/inspectors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "core/simulation.h"
#include "ui/displays/eventlog.h"
#include "protocols/macprotocol.h"
#include "sources/datasource.h"
#include "ui/shell/windowplaces.h"

namespace {

// Often enough to follow a run by eye; each look is a few field reads.
constexpr int kRefreshMs = 250;

QString Ms(double v) { return QStringLiteral("%1 ms").arg(v, 0, 'f', 3); }
QString Yes(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

int IndexOf(const CDataSource* source)
{
    const int n = std::min<int>(theSim.m_numsources, static_cast<int>(theSim.m_sources.size()));
    for (int i = 0; i < n; ++i)
        if (theSim.m_sources[static_cast<size_t>(i)].get() == source) return i;
    return -1;
}

}  // namespace

std::vector<InspectorRow> SourceRows(const CDataSource& s)
{
    std::vector<InspectorRow> rows;
    auto add = [&](const QString& name, const QString& value) { rows.push_back({name, value}); };
    const auto* poisson = dynamic_cast<const CPoissonSource*>(&s);
    const auto* reserve = dynamic_cast<const CReservePoissonSource*>(&s);
    add(QStringLiteral("Type"),
        reserve   ? QStringLiteral("Poisson with channel reservation")
        : poisson ? QStringLiteral("Poisson")
                  : QString::fromLatin1(s.m_typename, static_cast<int>(strnlen(s.m_typename, sizeof s.m_typename))));
    if (poisson) {
        add(QStringLiteral("Lambda"), QStringLiteral("%1 packets/ms").arg(poisson->m_lambda, 0, 'g', 7));
        add(QStringLiteral("Slotted"), Yes(poisson->m_slotted));
    }
    add(QStringLiteral("Packet length"), QStringLiteral("%1 bits").arg(s.m_packetlength));
    add(QStringLiteral("Alpha retransmission"), Yes(s.m_noalpha == 0));
    if (reserve) {
        add(QStringLiteral("Reservation probability"), QString::number(reserve->m_reserveprob, 'g', 7));
        add(QStringLiteral("Stream length"), QStringLiteral("%1 packets").arg(reserve->m_streamlength));
        add(QStringLiteral("Initial stream delay"),
            QStringLiteral("%1 packet times").arg(reserve->m_streamdelay, 0, 'g', 7));
        add(QStringLiteral("In a stream"),
            reserve->m_instream ? QStringLiteral("yes, packet %1").arg(reserve->m_streampos) : QStringLiteral("no"));
    }
    const bool asksDefault = s.m_protocol == "default";
    add(QStringLiteral("Protocol asked for"),
        asksDefault ? QStringLiteral("default (%1)").arg(QString::fromStdString(theSim.m_defaultprotocol))
                    : QString::fromStdString(s.m_protocol));
    const CProtocolManager& pm = theSim.m_protocols;
    if (s.m_protocolindex >= 0 && s.m_protocolindex < pm.m_numinstances) {
        const CMacProtocol* p = pm.Instance(s.m_protocolindex);
        add(QStringLiteral("Protocol instance"),
            QStringLiteral("%1 (instance %2)").arg(QString::fromLatin1(p->Kind()).toUpper()).arg(s.m_protocolindex));
        add(QStringLiteral("Band"), QStringLiteral("%1 to %2 kbps (%3 kbps)")
                                        .arg(p->m_bandlow)
                                        .arg(p->m_bandlow + p->m_bandwidth)
                                        .arg(p->m_bandwidth));
        add(QStringLiteral("Allocation"), QStringLiteral("%1 kbps").arg(s.m_allocation));
    } else {
        add(QStringLiteral("Protocol instance"), QStringLiteral("none yet (assigned when a run starts)"));
    }
    add(QStringLiteral("Bandwidth required"), QStringLiteral("%1 kbps").arg(s.m_bandwidth));
    add(QStringLiteral("Packet time"), Ms(s.PacketTime()));
    add(QStringLiteral("Next packet at"), Ms(s.m_nexttime));
    add(QStringLiteral("Packets queued"), QString::number(s.m_queued));
    add(QStringLiteral("Packets sent"), QString::number(s.m_delivered));
    add(QStringLiteral("Average delay"), Ms(s.m_avgdelay));
    add(QStringLiteral("Retransmissions"), QString::number(s.m_retransmitted));
    add(QStringLiteral("Dropped"), QString::number(s.m_dropped));
    add(QStringLiteral("Retries of the packet now"), QString::number(s.m_retries));
    return rows;
}

std::vector<InspectorRow> PacketRows(const CSimEvent& e, const CEventLogModel* log)
{
    std::vector<InspectorRow> rows;
    auto add = [&](const QString& name, const QString& value) { rows.push_back({name, value}); };
    add(QStringLiteral("Source"), QString::number(int64_t(e.m_source) + 1));
    add(QStringLiteral("Mark"), e.m_type == kEventArrival ? QStringLiteral("arrival (timeline)")
                                                          : QStringLiteral("delivery (bandwidth display)"));
    add(QStringLiteral("Packet"), (e.m_flags & 1u) ? QStringLiteral("reservation request") : QStringLiteral("data"));
    if (e.m_type == kEventArrival) {
        add(QStringLiteral("Arrived at"), Ms(e.m_time));
        add(QStringLiteral("Transmission time"), Ms(e.m_duration));
    } else {
        add(QStringLiteral("Transmitted from"), Ms(e.m_time - e.m_duration));
        add(QStringLiteral("Delivered at"), Ms(e.m_time));
        add(QStringLiteral("Created at"), Ms(e.m_created));
        add(QStringLiteral("Band"), QStringLiteral("%1 to %2 kbps").arg(e.m_bwlow).arg(e.m_bwhigh));
    }
    QString fate;
    const CSimEvent* next = theSim.m_running ? theSim.m_curevent : nullptr;
    if (next && next->m_time == e.m_time && next->m_source == e.m_source && next->m_type == e.m_type)
        fate = QStringLiteral("not yet handled: the run's next event");
    else if (const LogRow* r = log ? log->Find(e.m_time, e.m_source, e.m_type) : nullptr)
        fate = CEventLogModel::Text(*r, CEventLogModel::kOutcome);
    if (fate.isEmpty())
        fate = e.m_type == kEventDelivery ? QStringLiteral("delivered")
                                          : QStringLiteral(
                                                "not recorded (the Event Log records each event's fate "
                                                "while it is open)");
    add(QStringLiteral("Fate"), fate);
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
    bool same = rows.size() == m_rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i].name == m_rows[i].name && rows[i].value == m_rows[i].value;
    if (same) return;
    m_rows = std::move(rows);
    QStringList names, values;
    for (const InspectorRow& r : m_rows) {
        names << r.name + QLatin1Char(':');
        values << r.value;
    }
    m_names->setText(names.join(QLatin1Char('\n')));
    m_values->setText(values.join(QLatin1Char('\n')));
}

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
    m_gone = k < 0;
    return k;
}

std::vector<InspectorRow> CSourceInspectorDlg::Read() const
{
    const int k = Index();
    if (k < 0) return {{QStringLiteral("Source"), QStringLiteral("deleted")}};
    std::vector<InspectorRow> rows{{QStringLiteral("Source"), QString::number(k + 1)}};
    for (InspectorRow& r : SourceRows(*theSim.Source(k))) rows.push_back(std::move(r));
    return rows;
}

CPacketInspectorDlg::CPacketInspectorDlg(QWidget* parent, const CEventLogModel* const* log)
    : CInspectorDlg(parent, QStringLiteral("Packet")),
      m_log(log)
{
    setObjectName(QStringLiteral("dlg_packet_inspector"));
}

void CPacketInspectorDlg::Show(const CSimEvent& mark)
{
    m_mark = mark;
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
    if (index < 0 || index >= theSim.m_numsources || index >= static_cast<int>(theSim.m_sources.size())) return nullptr;
    for (const QPointer<CSourceInspectorDlg>& d : m_sources) {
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
    d->move(m_frame->geometry().center() + QPoint(40 * (open % 8) - 200, 30 * (open % 8) - 150));
    m_sources.emplace_back(d);
    d->show();
    d->activateWindow();
    return d;
}

CPacketInspectorDlg* CInspectors::OpenPacket(const CSimEvent& mark)
{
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

std::vector<CSourceInspectorDlg*> CInspectors::SourceInspectors() const
{
    std::vector<CSourceInspectorDlg*> open;
    for (const QPointer<CSourceInspectorDlg>& d : m_sources)
        if (d) open.push_back(d);
    return open;
}
