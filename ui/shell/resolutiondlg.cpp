#include "ui/shell/resolutiondlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <iterator>
#include <limits>

#include "core/runcontrol.h"
#include "core/simulation.h"
#include "ui/common/dlu.h"
#include "ui/common/messagebox.h"
#include "workbench/displaysettings.h"
#include "workbench/fieldreaders.h"

namespace {

QSlider* MakeSlider(QWidget* parent, const QRect& place, const char* key, int position)
{
    const DisplaySetting& setting = *DisplaySettingOf(key);
    const int low = setting.low, high = setting.high, ticks = setting.ticks;
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setGeometry(place);
    slider->setTickPosition(QSlider::TicksAbove);
    slider->setRange(low, high);
    slider->setTickInterval(ticks);
    // A trackbar's page is a fifth of its range.
    slider->setPageStep((high - low) / 5);
    slider->setFocusPolicy(Qt::StrongFocus);
    // Outside the range, the slider shows the nearest end.
    slider->setValue(position);
    return slider;
}

void Label(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
}

void Group(QWidget* parent, const QString& title, const QRect& place)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
}

}  // namespace

CResolutionDlg::CResolutionDlg(QWidget* parent)
    : QDialog(parent, kDisplayWindowFlags)
{
    setWindowTitle(QStringLiteral("Display Resolution"));
    setFixedSize(DluX(252), DluY(127));
    // The dialog font, at its size, so that the texts fit their places.
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Group frames whose top line runs through the middle of the title, as
    // the layout's places expect: the first slider of a group would sit on
    // the line otherwise.
    setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 7px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0px 2px; }"));

    // Group boxes first: the controls inside are created after them and so
    // lie on top.
    Group(this, QStringLiteral("Zoom Options ( time units per pixel )"), DluRect(5, 5, 130, 58));
    Group(this, QStringLiteral("Width ( in pixels )"), DluRect(4, 66, 129, 56));
    Group(this, QStringLiteral("Other"), DluRect(141, 4, 95, 56));
    Label(this, QStringLiteral("PacketGen"), DluRect(11, 19, 42, 13));
    Label(this, QStringLiteral("Bandwidth"), DluRect(11, 40, 41, 12));
    Label(this, QStringLiteral("PacketGen"), DluRect(9, 82, 42, 13));
    Label(this, QStringLiteral("Bandwidth"), DluRect(9, 103, 41, 12));
    Label(this, QStringLiteral("Delay"), DluRect(150, 17, 28, 13));

    CreateScaleSliders();
    CreateSpeedControls();

    // Tab order as the controls stand in the window.
    setTabOrder(m_dsusecslider, m_bwusecslider);
    setTabOrder(m_bwusecslider, m_dswidthslider);
    setTabOrder(m_dswidthslider, m_bwwidthslider);
    setTabOrder(m_bwwidthslider, m_delayedit);
    setTabOrder(m_delayedit, m_speedslider);

    for (QSlider* slider : {m_dsusecslider, m_bwusecslider, m_dswidthslider, m_bwwidthslider}) {
        // Any movement, even one that ends where it began, stores all four.
        connect(slider, &QSlider::actionTriggered, this, &CResolutionDlg::OnHScroll);
        connect(slider, &QSlider::valueChanged, this, &CResolutionDlg::OnHScroll);
        connect(slider, &QSlider::sliderReleased, this, &CResolutionDlg::OnHScroll);
    }
    // Checked and applied when the entry is done (Enter, or leaving the
    // field): a keystroke on the way to a number is no entry of its own.
    connect(m_delayedit, &QLineEdit::editingFinished, this, &CResolutionDlg::OnChangeDelay);
    connect(m_speedslider, &QSlider::valueChanged, this, &CResolutionDlg::OnSpeed);
}

void CResolutionDlg::CreateScaleSliders()
{
    // Each slider with its value beside it, at the right of its group.
    m_dsusecslider = MakeSlider(this, DluRect(48, 15, 68, 22), "dsusec", theSim.m_dsusec);
    m_bwusecslider = MakeSlider(this, DluRect(48, 38, 68, 21), "bwusec", theSim.m_bwusec);
    m_dswidthslider = MakeSlider(this, DluRect(46, 74, 66, 19), "dswidth", theSim.m_dswidth);
    m_bwwidthslider = MakeSlider(this, DluRect(46, 97, 66, 21), "bwwidth", theSim.m_bwwidth);
    const QRect valuePlaces[] = {DluRect(117, 21, 16, 12), DluRect(117, 43, 16, 12), DluRect(113, 79, 18, 12),
                                 DluRect(113, 103, 18, 12)};
    QSlider* const sliders[] = {m_dsusecslider, m_bwusecslider, m_dswidthslider, m_bwwidthslider};
    for (int i = 0; i < 4; ++i) {
        m_values[i] = new QLabel(this);
        m_values[i]->setObjectName(QStringLiteral("value%1").arg(i));
        m_values[i]->setGeometry(valuePlaces[i]);
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QSlider* slider = sliders[i];
        QLabel* value = m_values[i];
        // The place the slider shows, also while it is being dragged.
        auto show = [slider, value] { value->setNum(slider->sliderPosition()); };
        connect(slider, &QSlider::sliderMoved, value, show);
        connect(slider, &QSlider::valueChanged, value, show);
        connect(slider, &QSlider::actionTriggered, value, show);
        show();
    }
}

void CResolutionDlg::CreateSpeedControls()
{
    Apply(SpeedOfDelay(theSim.m_delay));
    m_delayedit = new QLineEdit(QString::fromStdString(DelayText(m_speed)), this);
    m_delayedit->setGeometry(DluRect(177, 16, 52, 12));
    Label(this, QStringLiteral("Speed"), DluRect(150, 32, 28, 13));
    m_speedslider = new QSlider(Qt::Horizontal, this);
    m_speedslider->setObjectName(QStringLiteral("speed"));
    m_speedslider->setGeometry(DluRect(175, 30, 56, 14));
    m_speedslider->setRange(0, SpeedPositions() - 1);
    m_speedslider->setPageStep(3);
    m_speedslider->setFocusPolicy(Qt::StrongFocus);
    m_speedslider->setToolTip(QStringLiteral("From one event at a time to full speed; sets the Delay"));
    m_speedslider->setValue(PositionOf(m_speed));
    m_speedreadout = new QLabel(this);
    m_speedreadout->setObjectName(QStringLiteral("speedreadout"));
    m_speedreadout->setGeometry(DluRect(146, 45, 88, 12));
    m_speedreadout->setAlignment(Qt::AlignCenter);
    ShowSpeed();
}

void CResolutionDlg::OnHScroll()
{
    // During an action the moving slider's new place is its slider position;
    // the others' equals their value.
    const int before[] = {theSim.m_dsusec, theSim.m_bwusec, theSim.m_dswidth, theSim.m_bwwidth};
    theSim.m_dsusec = m_dsusecslider->sliderPosition();
    theSim.m_bwusec = m_bwusecslider->sliderPosition();
    theSim.m_dswidth = m_dswidthslider->sliderPosition();
    theSim.m_bwwidth = m_bwwidthslider->sliderPosition();
    const int after[] = {theSim.m_dsusec, theSim.m_bwusec, theSim.m_dswidth, theSim.m_bwwidth};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after))) emit ScalesChanged();
}

std::optional<uint32_t> CResolutionDlg::ParseDelay(const QString& whole)
{
    return ParseDelayText(whole.toStdString());
}

void CResolutionDlg::OnChangeDelay()
{
    // The message box takes the focus from the field, which ends the entry
    // once more.
    if (m_checking) return;
    m_checking = true;
    CheckDelay();
    m_checking = false;
}

void CResolutionDlg::CheckDelay()
{
    const std::optional<uint32_t> value = ParseDelay(m_delayedit->text());
    const std::string refused = DelayRefusal(value);
    if (!refused.empty()) {
        RefuseDelay(QString::fromStdString(refused));
        return;
    }
    Apply(SpeedOfDelay(*value));
    // The slider follows to the speed nearest the delay typed; at one
    // event at a time a delay of 0 leaves it there.
    const QSignalBlocker quiet(m_speedslider);
    if (!(OneEventAtATime() && *value == 0)) m_speedslider->setValue(PositionOf(m_speed));
    ShowSpeed();
}

bool CResolutionDlg::OneEventAtATime() const { return m_speedslider->value() == 0; }

void CResolutionDlg::OnSpeed()
{
    Apply(SpeedAt(m_speedslider->value()));
    {
        const QSignalBlocker quiet(m_delayedit);
        m_delayedit->setText(QString::fromStdString(DelayText(m_speed)));
    }
    ShowSpeed();
    emit SpeedChanged();
}

void CResolutionDlg::Apply(const RunSpeed& speed)
{
    m_speed = speed;
    theSim.m_delay = speed.delayMs;
    theRunControl.SetPace(speed.pace);
}

void CResolutionDlg::ShowSpeed()
{
    RunSpeed shown = m_speed;
    shown.oneAtATime = OneEventAtATime();
    m_speedreadout->setText(QString::fromStdString(SpeedText(shown)));
}

void CResolutionDlg::RefuseDelay(const QString& message)
{
    // Ended with Enter, the field keeps the caret for the next try; one the
    // user has left is not pulled back.
    const bool entered = m_delayedit->hasFocus();
    ShowMessage(this, message, MessageIcon::Exclamation);
    // The field goes back to the delay in effect, so that it never shows a
    // number that is not the one used.
    {
        const QSignalBlocker quiet(m_delayedit);
        RunSpeed now;
        now.delayMs = theSim.m_delay;
        now.pace = IsWatchedDelay(theSim.m_delay) ? 0 : theRunControl.Pace();
        m_delayedit->setText(QString::fromStdString(DelayText(now)));
    }
    if (entered) m_delayedit->setFocus();
    m_delayedit->selectAll();
}
