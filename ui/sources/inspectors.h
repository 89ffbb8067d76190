#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "core/simevent.h"

class CDataSource;
class CEventLogModel;
class QLabel;
class QTimer;

// What an inspector shows, as rows of a name and a value.
struct InspectorRow {
    QString name;
    QString value;
    bool operator==(const InspectorRow& o) const { return name == o.name && value == o.value; }
};

// The rows of a source as things stand now: its parameters, its packet
// times, its counts and the protocol instance and band that serve it.
std::vector<InspectorRow> SourceRows(const CDataSource& source);
// The rows of one packet mark: its source, its times, its band and, where
// the event log recorded it, its fate.
std::vector<InspectorRow> PacketRows(const CSimEvent& mark, const CEventLogModel* log);

// A window of name and value rows that follows the run: it reads the state
// between two events (from a timer, which the run loop serves) and never
// holds the run.
class CInspectorDlg : public QDialog {
    Q_OBJECT
public:
    CInspectorDlg(QWidget* parent, const QString& title);

    // The rows as shown now.
    std::vector<InspectorRow> Rows() const;
    QString Text() const;
    void Refresh();

protected:
    virtual std::vector<InspectorRow> Read() const = 0;

private:
    QLabel* m_names;
    QLabel* m_values;
    QTimer* m_timer;
    std::vector<InspectorRow> m_rows;
};

// One source, found again by its object however the list around it changes.
class CSourceInspectorDlg : public CInspectorDlg {
    Q_OBJECT
public:
    CSourceInspectorDlg(QWidget* parent, int index);
    const CDataSource* Source() const { return m_source; }
    // Where the source stands in theSim.m_sources now, or -1 once deleted.
    int Index() const;

protected:
    std::vector<InspectorRow> Read() const override;

private:
    const CDataSource* m_source;  // compared only, never read unless found
    mutable bool m_gone = false;  // its place may be taken by a new source
};

// One packet mark as it was when clicked; its fate as far as the log knows.
class CPacketInspectorDlg : public CInspectorDlg {
    Q_OBJECT
public:
    CPacketInspectorDlg(QWidget* parent, const CEventLogModel* const* log);
    void Show(const CSimEvent& mark);
    const CSimEvent& Mark() const { return m_mark; }

protected:
    std::vector<InspectorRow> Read() const override;

private:
    CSimEvent m_mark;
    const CEventLogModel* const* m_log;
};

// The open inspectors of the main frame: several sources at once, one
// packet window that shows the mark clicked last.
class CInspectors : public QObject {
    Q_OBJECT
public:
    CInspectors(QWidget* frame, const CEventLogModel* log);

    // Opens (or brings forward) the inspector of the source at index.
    CSourceInspectorDlg* OpenSource(int index);
    CPacketInspectorDlg* OpenPacket(const CSimEvent& mark);
    // Brings every open one up to date (the run has come to stand).
    void RefreshAll();
    std::vector<CSourceInspectorDlg*> SourceInspectors() const;
    CPacketInspectorDlg* PacketInspector() const { return m_packet; }

private:
    QWidget* m_frame;
    const CEventLogModel* m_log;
    std::vector<QPointer<CSourceInspectorDlg>> m_sources;
    QPointer<CPacketInspectorDlg> m_packet;
};
