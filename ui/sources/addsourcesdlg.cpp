#include "ui/sources/addsourcesdlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "core/simulation.h"
#include "scenario/scenario.h"
#include "workbench/sourcelist.h"
#include "sources/datasource.h"
#include "ui/common/dlu.h"
#include "ui/common/messagebox.h"
#include "ui/common/prompts.h"
#include "ui/sources/sourcedialogs.h"
#include "ui/sources/sourceicons.h"

namespace {

// The order must match the header labels and the widths given in the constructor; kColCount stays
// last, since it sizes both the list and the width array.
enum Column { kColType, kColDetails, kColSlotted, kColProtocol, kColSerial, kColCount };

// One Add makes no more sources than a run can serve.
constexpr uint32_t kMaxToAdd = kMaxServedSources;

QString DetailsText(const CDataSource& source)
{
    const auto* poisson = dynamic_cast<const CPoissonSource*>(&source);
    if (!poisson) return QString::fromStdString(source.Describe());
    return QStringLiteral("Lambda : ") + QString::fromStdString(RealToTextKeepPoint(poisson->m_lambda, 5)) +
           QStringLiteral("  Bandwidth Required : ") +
           QString::fromStdString(CSimulation::IntToText(source.m_bandwidth));
}

QLabel* MakeStatic(QWidget* parent, const QString& text, const QRect& r)
{
    return PlacedControl<QLabel>(r, text, parent);
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QRect& r)
{
    return PlacedControl<QPushButton>(r, text, parent);
}

}  // namespace

// The type is a row of the type list. Row 0 can be added and never asks for a note; 1 is the
// reservation stream, 2 audio, and any other value reads as CBR. The same text serves as the
// item's tooltip and as the answer when Add is pressed on that type.
QString CAddSourcesDlg::TypeNote(int type)
{
    if (type == 1)
        return QStringLiteral(
            "Reservation sources are made with \"Poisson Data Source\": tick \"Channel Reservation "
            "Policy\" in its properties.");
    return QStringLiteral(
               "There are no %1 sources in Tarno yet; \"Poisson Data Source\" makes Poisson sources, and "
               "reservation sources with \"Channel Reservation Policy\" ticked.")
        .arg(type == 2 ? QStringLiteral("audio") : QStringLiteral("constant bit rate (CBR)"));
}

CSourceListCtrl::CSourceListCtrl(QWidget* parent)
    : QTreeWidget(parent)
{}

void CSourceListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // Any column of a row names the row: look in the first column.
    const QModelIndex index = indexAt(QPoint(2, event->position().toPoint().y()));
    // The last column does not stretch, so a click to the right of it hits no cell, yet still
    // finds its row at x = 2. Below the last row the index is invalid and nothing is emitted.
    if (index.isValid()) emit RowDoubleClicked(index.row());
}

// ---------------------------------------------------------------------------

CAddSourcesDlg::CAddSourcesDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Add Data sources"));
    setFont(DialogFont());
    // The controls are placed by fixed rectangles without a layout, so the window must not be
    // resized.
    setFixedSize(DluX(412), DluY(201));

    // One icon for each entry of types below, matched by index: a new type needs an entry in both
    // arrays and a longer loop.
    const QIcon images[] = {SourceIcon(134), SourceIcon(134), SourceIcon(135), SourceIcon(136)};

    MakeStatic(this, QStringLiteral("Types of Data Sources"), DluRect(7, 8, 85, 9));
    m_typelist = new QListWidget(this);
    // A little wider than 85 units, so that Arial shows every type name whole.
    m_typelist->setGeometry(DluRect(7, 19, 92, 51));
    m_typelist->setSelectionMode(QAbstractItemView::SingleSelection);
    m_typelist->setIconSize(QSize(16, 16));
    m_typelist->setUniformItemSizes(true);
    const char* const types[] = {"Poisson Data Source", "Reservation Stream", "Audio Data Source", "CBR Data Source"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QListWidgetItem(images[i], QString::fromLatin1(types[i]));
        if (i > 0) item->setToolTip(TypeNote(i));
        m_typelist->addItem(item);
    }
    // A type is chosen from the start, so Add works without a click in the list.
    m_typelist->setCurrentRow(0);

    // The box is a sibling of the controls drawn inside it, not their parent, so their rectangles
    // count from the window. It is made before them because later siblings stack on top; made
    // after them, it would cover them and take their clicks.
    auto* group = new QGroupBox(QStringLiteral("Add Sources here"), this);
    group->setGeometry(DluRect(114, 6, 120, 46));
    m_addbutton = MakeButton(this, QStringLiteral("&Add"), DluRect(123, 18, 41, 12));
    MakeStatic(this, QStringLiteral("No. of src to add"), DluRect(120, 36, 60, 9));
    m_countedit = new QLineEdit(this);
    m_countedit->setGeometry(DluRect(181, 33, 44, 14));
    m_deletebutton = MakeButton(this, QStringLiteral("Delete Selected sources"), DluRect(120, 57, 87, 12));
    m_choosebutton = MakeButton(this, QStringLiteral("Choose Protocol"), DluRect(120, 70, 87, 11));
    m_defaultbutton = MakeButton(this, QStringLiteral("Default Protocol"), DluRect(120, 82, 87, 11));
    m_defaultstatic = MakeStatic(this, QString(), DluRect(121, 94, 49, 11));
    m_builtinbox = new QCheckBox(QStringLiteral("Use Built In"), this);
    // Three pixels more above and below and twenty more to the right than the dialog units give.
    m_builtinbox->setGeometry(DluRect(191, 95, 53, 8).adjusted(0, -3, 20, 3));

    MakeStatic(this, QStringLiteral("Current Sources"), DluRect(7, 97, 60, 9));
    m_sourcelist = new CSourceListCtrl(this);
    m_sourcelist->setGeometry(DluRect(7, 107, 401, 90));
    m_sourcelist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sourcelist->setRootIsDecorated(false);
    m_sourcelist->setUniformRowHeights(true);
    m_sourcelist->setItemsExpandable(false);
    m_sourcelist->setIconSize(QSize(16, 16));
    m_sourcelist->setColumnCount(kColCount);
    m_sourcelist->setHeaderLabels({QStringLiteral("DS type"), QStringLiteral("DS details"), QStringLiteral("Slotted"),
                                   QStringLiteral("Protocol"), QStringLiteral("Serial")});
    m_sourcelist->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sourcelist->header()->setStretchLastSection(false);
    const int widths[kColCount] = {90, 300, 90, 90, 40};
    for (int c = 0; c < kColCount; ++c) m_sourcelist->setColumnWidth(c, widths[c]);

    // Enter in the count field adds, as the window's main action.
    m_addbutton->setDefault(true);
    // The source's inspector opens, where a run goes on (a box would hold it).
    connect(m_sourcelist, &CSourceListCtrl::RowDoubleClicked, this, &CAddSourcesDlg::SourceDoubleClicked);
    connect(m_addbutton, &QPushButton::clicked, this, &CAddSourcesDlg::OnAdd);
    connect(m_deletebutton, &QPushButton::clicked, this, &CAddSourcesDlg::OnDeleteSelected);
    connect(m_choosebutton, &QPushButton::clicked, this, &CAddSourcesDlg::OnChooseProtocol);
    connect(m_defaultbutton, &QPushButton::clicked, this, &CAddSourcesDlg::OnDefaultProtocol);
    // toggled rather than clicked: m_usebuiltin follows the box however it
    // changes, since the run start reads the member.
    connect(m_builtinbox, &QCheckBox::toggled, this, &CAddSourcesDlg::OnUseBuiltIn);

    m_usebuiltin = 0;
    m_defaultlabel = QStringLiteral("Default :") + QString::fromStdString(theSim.m_defaultprotocol);
    // Fills the count field and the default label, which was created empty, so it must come after
    // the members are set and the controls exist.
    UpdateData(false);
}

// With save false the members go to the controls, with save true the controls go to the members.
// The result tells only whether the count was read; the check box is taken over even when the
// count is refused.
bool CAddSourcesDlg::UpdateData(bool save)
{
    if (!save) {
        m_countedit->setText(QString::number(m_numtoadd));
        m_builtinbox->setChecked(m_usebuiltin != 0);
        m_defaultstatic->setText(m_defaultlabel);
        return true;
    }
    const bool ok = ReadCountField(m_countedit, m_numtoadd, kMaxToAdd);
    m_usebuiltin = m_builtinbox->isChecked() ? 1 : 0;
    return ok;
}

// Covers just the two buttons that change the number of sources; the protocol buttons stay as they
// are.
void CAddSourcesDlg::EnableButtons(bool enable)
{
    m_addbutton->setEnabled(enable);
    m_deletebutton->setEnabled(enable);
}

void CAddSourcesDlg::AppendRow(const CDataSource& source, int row)
{
    const bool reserve = dynamic_cast<const CReservePoissonSource*>(&source) != nullptr;
    const auto* poisson = dynamic_cast<const CPoissonSource*>(&source);
    auto* item = new QTreeWidgetItem;
    item->setIcon(kColType, m_typelist->item(0)->icon());
    item->setText(kColType, reserve ? QStringLiteral("Reserve") : QStringLiteral("Poisson"));
    item->setData(kColType, Qt::UserRole, row);
    item->setText(kColDetails, DetailsText(source));
    item->setText(kColSlotted, poisson && poisson->m_slotted ? QStringLiteral("Yes") : QStringLiteral("No"));
    item->setText(kColProtocol, QString::fromStdString(source.m_protocol));
    item->setText(kColSerial, QString::fromStdString(SerialText(static_cast<size_t>(row))));
    m_sourcelist->addTopLevelItem(item);
}

// Clearing the list drops the selection too, so callers that act on selected rows must stop
// afterwards. The count field is left alone, and a number being typed there survives.
void CAddSourcesDlg::RefreshFromSim()
{
    m_sourcelist->clear();
    for (size_t i = 0; i < theSim.m_sources.size(); ++i) AppendRow(*theSim.m_sources[i], static_cast<int>(i));
    m_defaultlabel = QStringLiteral("Default :") + QString::fromStdString(theSim.m_defaultprotocol);
    m_defaultstatic->setText(m_defaultlabel);
    m_builtinbox->setChecked(m_usebuiltin != 0);
}

// Compares counts only: with 3 rows and 5 sources it rebuilds the list and returns true, with 5
// and 5 it leaves everything untouched. True tells the caller that the selection it meant to use
// is gone.
bool CAddSourcesDlg::RepairMirror()
{
    if (static_cast<size_t>(m_sourcelist->topLevelItemCount()) == theSim.m_sources.size()) return false;
    RefreshFromSim();
    return true;
}

void CAddSourcesDlg::OnAdd()
{
    // The sources of a run in progress are in the protocols' hands.
    if (theSim.m_running) return;
    RepairMirror();
    // A bad count is said once, and nothing more is done.
    if (!UpdateData(true)) return;
    const QList<QListWidgetItem*> sel = m_typelist->selectedItems();
    const int t = sel.isEmpty() ? -1 : m_typelist->row(sel.first());
    if (t == -1) {
        ShowMessage(this, QStringLiteral("Please Select a Data Source type to add"), MessageIcon::Exclamation);
        return;
    }
    // Only the Poisson type has a source kind behind it; reservation
    // sources come from it with the reservation box ticked.
    if (t != 0) {
        ShowMessage(this, TypeNote(t), MessageIcon::Information);
        return;
    }
    // Said before anything is made, not first at Start.
    const int64_t after = int64_t(theSim.m_numsources) + m_numtoadd;
    if (after > kMaxServedSources &&
        !AskQuestion(this, QStringLiteral("A run can serve at most %1 data sources: with these %2 there would be %3, "
                                          "and Start would refuse to run them. Add them anyway?")
                               .arg(kMaxServedSources)
                               .arg(m_numtoadd)
                               .arg(after)))
        return;

    CPoissonPropsDlg props(this);
    props.m_lengthval = ScenarioSource().packetLength;
    if (props.exec() != QDialog::Accepted) return;
    if (theSim.m_running) return;
    CreateSources(props);
}

void CAddSourcesDlg::CreateSources(const CPoissonPropsDlg& props)
{
    // The sources are an entry of a scenario: built where a scenario's are.
    ScenarioSource entry;
    entry.type = props.m_reservecheck ? kReservePoissonType : kPoissonType;
    // OnAdd has already held the count between 1 and kMaxToAdd.
    entry.count = static_cast<int32_t>(m_numtoadd);
    entry.lambda = props.m_lambdaval;
    entry.slotted = props.m_slottedcheck != 0;
    entry.alpha = props.m_alphacheck != 0;
    entry.packetLength = props.m_lengthval;
    entry.reserveProb = props.m_reservation.m_reserveprobval;
    entry.streamLength = props.m_reservation.m_streamlengthval;
    entry.streamDelay = props.m_reservation.m_streamdelayval;
    // Marks where the new sources begin, so that only they get rows: with 3 sources present and 2
    // added, first is 3 and rows 3 and 4 are appended.
    const size_t first = theSim.m_sources.size();
    AddEntrySources(entry);
    for (size_t i = first; i < theSim.m_sources.size(); ++i) AppendRow(*theSim.m_sources[i], static_cast<int>(i));
}

void CAddSourcesDlg::OnDeleteSelected()
{
    if (theSim.m_running) return;
    if (RepairMirror()) return;
    // The rows highlighted now, read once: removing rows one by one lets the
    // view move its current row and selection onto rows nobody chose.
    std::vector<size_t> rows;
    for (const QModelIndex& i : m_sourcelist->selectionModel()->selectedRows()) rows.push_back(static_cast<size_t>(i.row()));
    if (DeleteRows(theSim.m_sources, rows) == 0) return;
    theSim.m_numsources = static_cast<int32_t>(theSim.m_sources.size());
    // Rebuilt: the serials are renumbered, and nothing is left highlighted.
    RefreshFromSim();
}

void CAddSourcesDlg::OnChooseProtocol()
{
    std::vector<size_t> rows;
    for (const QModelIndex& i : m_sourcelist->selectionModel()->selectedRows()) rows.push_back(static_cast<size_t>(i.row()));
    CProtocolDlg dlg(this, QString::fromStdString(ProtocolChoiceFor(rows)));
    if (dlg.exec() != QDialog::Accepted) return;
    if (RepairMirror()) return;
    QModelIndexList sel = m_sourcelist->selectionModel()->selectedRows();
    std::sort(sel.begin(), sel.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : sel) {
        const int r = i.row();
        theSim.m_sources[static_cast<size_t>(r)]->m_protocol = dlg.m_choice.toStdString();
        m_sourcelist->topLevelItem(r)->setText(kColProtocol, dlg.m_choice);
    }
}

void CAddSourcesDlg::OnDefaultProtocol()
{
    CProtocolDlg dlg(this, QString::fromStdString(DefaultProtocolChoice()));
    if (dlg.exec() != QDialog::Accepted) return;
    theSim.m_defaultprotocol = dlg.m_choice.toStdString();
    m_defaultlabel = QStringLiteral("Default :") + dlg.m_choice;
    UpdateData(false);
}

// Also runs when UpdateData or RefreshFromSim changes the box from the member; it then stores the
// value the member already has, so the two cannot chase each other.
void CAddSourcesDlg::OnUseBuiltIn() { m_usebuiltin = m_builtinbox->isChecked() ? 1 : 0; }
