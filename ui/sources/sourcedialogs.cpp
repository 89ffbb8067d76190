#include "ui/sources/sourcedialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "core/simulation.h"
#include "scenario/sourcefields.h"
#include "workbench/fieldreaders.h"
#include "workbench/sourcelist.h"
#include "sources/datasource.h"
#include "ui/common/dlu.h"
#include "ui/common/messagebox.h"

namespace {

// The caret goes to the field that is wrong, its text selected, so that the
// user can type over it.
void FailField(QLineEdit* edit, const QString& message)
{
    ShowMessage(edit->window(), message, MessageIcon::Exclamation);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// A field's range check: whether it holds and what to say when it does not.
struct FieldRule {
    // Already evaluated when the list is built, so a condition is computed even if an earlier rule
    // fails. Predicates must therefore cope with values that another rule refuses.
    bool holds;
    QLineEdit* edit;
    const char* refused;
};

// The first field that breaks its rule is refused; the rest are not asked.
bool FieldsHold(std::initializer_list<FieldRule> rules)
{
    // List order decides which message the user sees when several rules are broken.
    for (const FieldRule& r : rules) {
        if (!r.holds) {
            FailField(r.edit, QString::fromLatin1(r.refused));
            return false;
        }
    }
    return true;
}

QLineEdit* MakeEdit(QWidget* parent, const QRect& r) { return PlacedControl<QLineEdit>(r, parent); }

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& r, QWidget* buddy = nullptr)
{
    auto* l = PlacedControl<QLabel>(r, text, parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& text, const QRect& r)
{
    return PlacedControl<QCheckBox>(r, text, parent);
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QRect& r)
{
    return PlacedControl<QPushButton>(r, text, parent);
}

}  // namespace

QFont DialogFont() { return QFont(QStringLiteral("Arial"), 8); }

// Fifteen significant digits show 0.1 as "0.1" rather than its binary expansion. A value that
// needs more digits is rounded by a trip through the field: one third becomes 0.333333333333333.
QString RealFieldText(double value) { return QString::number(value, 'g', 15); }

bool ReadRealField(QLineEdit* edit, double& member)
{
    const FieldRead<double> read = ReadRealText(edit->text().trimmed().toStdString());
    if (!read.value) {
        FailField(edit, QString::fromStdString(read.refused));
        return false;
    }
    member = *read.value;
    return true;
}

bool ReadIntField(QLineEdit* edit, int32_t& member)
{
    const FieldRead<int32_t> read = ReadIntText(edit->text().trimmed().toStdString());
    if (!read.value) {
        FailField(edit, QString::fromStdString(read.refused));
        return false;
    }
    member = *read.value;
    return true;
}

bool ReadCountField(QLineEdit* edit, uint32_t& member, uint32_t max)
{
    const SourceCount read = ReadSourceCount(edit->text().toStdString(), max);
    if (!read.count) {
        FailField(edit, QString::fromStdString(read.refused));
        return false;
    }
    member = *read.count;
    return true;
}

// ---------------------------------------------------------------------------

CProtocolDlg::CProtocolDlg(QWidget* parent, const QString& appliesTo)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Protocol"));
    setFont(DialogFont());
    // Wide enough for its title and for the words above the list.
    setFixedSize(DluX(100), DluY(118));
    m_appliesto = MakeLabel(this, appliesTo, DluRect(3, 2, 94, 22));
    m_appliesto->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setGeometry(DluRect(3, 25, 94, 73));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    const int n = std::min<int>(theSim.m_protocolcount, static_cast<int>(theSim.m_protocolnames.size()));
    for (int i = 0; i < n; ++i) m_list->addItem(QString::fromStdString(theSim.m_protocolnames[static_cast<size_t>(i)]));
    auto* ok = MakeButton(this, QStringLiteral("OK"), DluRect(3, 102, 45, 13));
    auto* cancel = MakeButton(this, QStringLiteral("Cancel"), DluRect(52, 102, 45, 13));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CProtocolDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CProtocolDlg::reject);
}

void CProtocolDlg::accept()
{
    const QList<QListWidgetItem*> sel = m_list->selectedItems();
    // An empty string means that no row was selected. It is set before the dialog closes so that
    // the caller can read it afterwards; rejecting the dialog leaves m_choice as it was.
    m_choice = sel.isEmpty() ? QString() : sel.first()->text();
    QDialog::accept();
}

// ---------------------------------------------------------------------------

void CFieldsDlg::accept()
{
    // One read: a field with bad text is reported once.
    if (!UpdateData(true) || !CheckValues()) return;
    QDialog::accept();
}

void CFieldsDlg::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Loading the members then would wipe out what the user has typed.
    if (!event->spontaneous()) UpdateData(false);
    QDialog::showEvent(event);
}

// Both button pointers must be set before this is called, hence its place at the end of the
// constructors.
void CFieldsDlg::ConnectButtons()
{
    m_okbutton->setDefault(true);
    connect(m_okbutton, &QPushButton::clicked, this, &CFieldsDlg::accept);
    connect(m_cancelbutton, &QPushButton::clicked, this, &CFieldsDlg::reject);
}

// ---------------------------------------------------------------------------

CReservationDlg::CReservationDlg(QWidget* parent)
    : CFieldsDlg(parent)
{
    setWindowTitle(QStringLiteral("Set Reservation Parameters"));
    setFont(DialogFont());
    setFixedSize(DluX(164), DluY(95));
    auto* standard = new QGroupBox(QStringLiteral("Standard"), this);
    standard->setGeometry(DluRect(5, 7, 152, 57));
    // The edits precede their labels because each label takes its edit as buddy. Creation order
    // also gives the tab order: probability, length, delay, then the buttons.
    m_probedit = MakeEdit(this, DluRect(83, 14, 63, 12));
    m_lengthedit = MakeEdit(this, DluRect(83, 28, 63, 12));
    m_delayedit = MakeEdit(this, DluRect(83, 42, 63, 12));
    MakeLabel(this, QStringLiteral("Reserv. Packet prob."), DluRect(11, 17, 71, 9), m_probedit);
    MakeLabel(this, QStringLiteral("Stream Length"), DluRect(12, 31, 64, 10), m_lengthedit);
    MakeLabel(this, QStringLiteral("Initial Stream delay"), DluRect(11, 44, 60, 10), m_delayedit);
    m_okbutton = MakeButton(this, QStringLiteral("&OK"), DluRect(13, 74, 46, 14));
    m_cancelbutton = MakeButton(this, QStringLiteral("&Cancel"), DluRect(67, 73, 46, 14));
    ConnectButtons();
}

bool CReservationDlg::UpdateData(bool save)
{
    if (!save) {
        m_probedit->setText(RealFieldText(m_reserveprobval));
        m_delayedit->setText(RealFieldText(m_streamdelayval));
        m_lengthedit->setText(QString::number(m_streamlengthval));
        return true;
    }
    // Stops at the first bad field, so one read gives at most one message. With a bad delay, the
    // probability is already stored and the length is not read.
    return ReadRealField(m_probedit, m_reserveprobval) && ReadRealField(m_delayedit, m_streamdelayval) &&
           ReadIntField(m_lengthedit, m_streamlengthval);
}

bool CReservationDlg::CheckValues()
{
    // The bound of the scenario files, so that every population can be saved.
    return FieldsHold({{NumberHolds("reserve_prob", m_reserveprobval), m_probedit, kReserveProbRefused},
                       {IsValidStreamLength(m_streamlengthval), m_lengthedit, kStreamLengthRefused},
                       {IsValidStreamDelay(m_streamdelayval), m_delayedit, kStreamDelayRefused},
                       {StreamDelayIsFinite(m_streamdelayval), m_delayedit, kStreamDelayTimeRefused}});
}

// ---------------------------------------------------------------------------

CPoissonPropsDlg::CPoissonPropsDlg(QWidget* parent)
    : CFieldsDlg(parent),
      m_reservation(this)
{
    // m_reservation is both a member and a Qt child of this dialog. Members are destroyed before
    // the QWidget base deletes its children, and by then it has detached itself, so it is not
    // deleted twice.
    setWindowTitle(QStringLiteral("Poisson DataSource Properties"));
    setFont(DialogFont());
    setFixedSize(DluX(228), DluY(106));
    // The reservation parameters a new entry has, as in a scenario file.
    const ScenarioSource entry;
    m_reservation.m_reserveprobval = entry.reserveProb;
    m_reservation.m_streamdelayval = entry.streamDelay;
    m_reservation.m_streamlengthval = entry.streamLength;

    // Created in the order of the tab stops.
    m_lambdaedit = MakeEdit(this, DluRect(54, 13, 53, 14));
    m_lengthedit = MakeEdit(this, DluRect(55, 35, 51, 12));
    m_bwlist = new QListWidget(this);
    m_bwlist->setGeometry(DluRect(55, 56, 52, 25));
    m_bwlist->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row number is what m_bwchoice stores, 0 for 64 kbps to 2 for 256 kbps, so reordering
    // these texts changes the meaning of the choice.
    for (const char* row : {"64 kbps", "128 kbps", "256 kbps"}) m_bwlist->addItem(QString::fromLatin1(row));
    auto* extra = new QGroupBox(QStringLiteral("Extra"), this);
    extra->setGeometry(DluRect(113, 5, 114, 56));
    // The boxes start a few units left of 121 and reach the frame's inner
    // edge: the Arial texts are a little longer than the layout's.
    m_slottedbox = MakeCheck(this, QStringLiteral("&Slotted"), DluRect(117, 16, 61, 11));
    m_alphabox = MakeCheck(this, QStringLiteral("Alpha Retransmission policy"), DluRect(117, 28, 109, 11));
    m_reservebox = MakeCheck(this, QStringLiteral("Channel Reservation Policy"), DluRect(117, 40, 109, 11));
    m_okbutton = MakeButton(this, QStringLiteral("OK"), DluRect(13, 88, 42, 13));
    m_cancelbutton = MakeButton(this, QStringLiteral("Cancel"), DluRect(61, 88, 46, 13));
    MakeLabel(this, QStringLiteral("Lambda"), DluRect(15, 14, 32, 12), m_lambdaedit);
    MakeLabel(this, QStringLiteral("PacketLength"), DluRect(5, 36, 47, 9), m_lengthedit);
    MakeLabel(this, QStringLiteral("Bandwidth"), DluRect(7, 57, 36, 8), m_bwlist);
    ConnectButtons();
    // Uses clicked rather than toggled: setChecked in UpdateData(false) does not emit clicked, so
    // loading a ticked box does not open the reservation dialog.
    connect(m_reservebox, &QCheckBox::clicked, this, &CPoissonPropsDlg::OnReserveCheck);
}

bool CPoissonPropsDlg::UpdateData(bool save)
{
    if (!save) {
        m_lambdaedit->setText(RealFieldText(m_lambdaval));
        m_slottedbox->setChecked(m_slottedcheck != 0);
        m_alphabox->setChecked(m_alphacheck != 0);
        m_lengthedit->setText(QString::number(m_lengthval));
        m_reservebox->setChecked(m_reservecheck != 0);
        // Each load selects the first row, whatever m_bwchoice held before.
        m_bwlist->setCurrentRow(0);
        return true;
    }
    const QList<QListWidgetItem*> sel = m_bwlist->selectedItems();
    // -1 stands for no selection. This is stored ahead of the fields that can fail, so it is
    // updated even when the read is refused.
    m_bwchoice = static_cast<int16_t>(sel.isEmpty() ? -1 : m_bwlist->row(sel.first()));
    if (!ReadRealField(m_lambdaedit, m_lambdaval)) return false;
    m_slottedcheck = m_slottedbox->isChecked() ? 1 : 0;
    m_alphacheck = m_alphabox->isChecked() ? 1 : 0;
    // A bad length returns here with lambda and the first two boxes already stored, but
    // m_reservecheck unchanged.
    if (!ReadIntField(m_lengthedit, m_lengthval)) return false;
    m_reservecheck = m_reservebox->isChecked() ? 1 : 0;
    return true;
}

// A lambda that breaks both of its rules gets the first message only, and the packet length is
// reported once lambda passes.
bool CPoissonPropsDlg::CheckValues()
{
    return FieldsHold({{IsValidLambda(m_lambdaval), m_lambdaedit, kLambdaRefused},
                       {GapsAreFinite(m_lambdaval), m_lambdaedit, kLambdaGapRefused},
                       {IsValidPacketLength(m_lengthval), m_lengthedit, kPacketLengthRefused}});
}

void CPoissonPropsDlg::OnReserveCheck()
{
    // Only the boxes: ticking one should not report the edit fields, which
    // are checked when OK is pressed.
    m_slottedcheck = m_slottedbox->isChecked() ? 1 : 0;
    m_alphacheck = m_alphabox->isChecked() ? 1 : 0;
    m_reservecheck = m_reservebox->isChecked() ? 1 : 0;
    // Opens on ticking only; unticking keeps the reservation values for the next time. The result
    // of exec is not used, so the box stays ticked after Cancel as well.
    if (m_reservecheck == 1) m_reservation.exec();
}
