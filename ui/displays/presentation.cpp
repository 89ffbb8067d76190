#include "ui/displays/presentation.h"

#include <QAbstractAxis>
#include <QAction>
#include <QBrush>
#include <QChart>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLegend>
#include <QMenu>
#include <QPen>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QWidget>
#include <QXYSeries>

#include "ui/common/screenarea.h"
#include "ui/shell/session.h"

namespace {

// The one switch; its signal reaches every display that follows it.
class CPresentationSwitch : public QObject {
    Q_OBJECT
public:
    bool on = false;
signals:
    void Switched(bool on);
};

CPresentationSwitch& Switch()
{
    static CPresentationSwitch* s = new CPresentationSwitch;  // lives to the end, past every window
    return *s;
}

// What object had before presentation mode changed it, kept on the object
// under name and put back when the mode goes off; objects made while it
// was on have it kept from their first styling.
template <typename T, typename Set>
void Restyle(QObject* object, const char* name, bool on, const T& now, const std::function<T(const T&)>& presented,
             Set set)
{
    // The presented value is computed from the kept one, not from the current one, so repeated
    // calls do not compound: a pen of width 2 becomes 4 and is still 4 after the next call.
    const QVariant kept = object->property(name);
    if (on) {
        if (!kept.isValid()) object->setProperty(name, QVariant::fromValue(now));
        set(presented(object->property(name).value<T>()));
    } else if (kept.isValid()) {
        set(kept.value<T>());
        // Setting an invalid QVariant removes the dynamic property, so the next switch to
        // presentation keeps whatever look the object has by then.
        object->setProperty(name, QVariant());
    }
}

QFont Large(const QFont& f)
{
    QFont large = f;
    // QFontInfo gives a pixel size even for a font set in points. A 12 pixel font is raised to 20;
    // one of 24 is left alone.
    if (QFontInfo(f).pixelSize() < kPresentationChartPixels) large.setPixelSize(kPresentationChartPixels);
    return large;
}

QBrush Black(const QBrush&) { return QBrush(Qt::black); }

QPen Bold(const QPen& p)
{
    QPen pen = p;
    const QColor c = pen.color();
    const pictures::Pixel legible =
        pictures::Legible(pictures::Rgb(c.red(), c.green(), c.blue()), pictures::Rgb(255, 255, 255));
    pen.setColor(QColor(pictures::RedOf(legible), pictures::GreenOf(legible), pictures::BlueOf(legible)));
    // Width 1 gives 3, width 2 gives 4.
    pen.setWidthF(std::max(3.0, p.widthF() * 2));
    return pen;
}

}  // namespace

bool PresentationMode() { return Switch().on; }

void SetPresentationMode(bool on)
{
    if (Switch().on == on) return;
    // Stored before the signal goes out, so that a follower asking PresentationMode gets the new
    // state.
    Switch().on = on;
    emit Switch().Switched(on);
}

void FollowPresentation(QObject* context, std::function<void(bool on)> apply)
{
    // Must come before the connection, which moves apply away.
    apply(PresentationMode());
    // With context as the receiver, Qt drops the connection when it is destroyed, so apply may use
    // it freely.
    QObject::connect(&Switch(), &CPresentationSwitch::Switched, context, std::move(apply));
}

const pictures::Style& DisplayStyle(bool presentation)
{
    return presentation ? pictures::PresentationStyle() : pictures::DefaultStyle();
}

void ResizeWithinScreen(QWidget* window, const QSize& size)
{
    window->resize(size);
    const QScreen* screen = window->screen();
    if (!screen || !window->isVisible()) return;
    const QRect free = screen->availableGeometry();
    // Framed by the window system, or its own area alone before that.
    const QRect outer = window->frameGeometry();
    const QRect inside = MovedInside(outer, free);
    // The window is shifted by the difference between the two frames: if the frame has to go 40
    // pixels left, so does pos().
    if (inside != outer) window->move(window->pos() + (inside.topLeft() - outer.topLeft()));
}

QAction* AddPresentationCommand(QMenu* view, QWidget* frame, QSettings* settings, std::function<void(bool on)> before,
                                std::function<void(bool on)> after)
{
    auto* action = new QAction(QStringLiteral("&Presentation Mode"), frame);
    action->setObjectName(QStringLiteral("presentationaction"));
    action->setStatusTip(QStringLiteral("Large, high-contrast displays and charts, for a projector"));
    action->setCheckable(true);
    SetPresentationMode(ReadPresentationMode(*settings));
    action->setChecked(PresentationMode());
    QObject::connect(action, &QAction::toggled, frame, [settings, before, after](bool on) {
        if (on == PresentationMode()) return;
        if (before) before(on);
        SetPresentationMode(on);
        WritePresentationMode(*settings, on);
        settings->sync();
        if (after) after(on);
    });
    view->addAction(action);
    return action;
}

void FollowPresentationText(QWidget* widget)
{
    FollowPresentation(widget, [widget](bool on) {
        const std::function<QFont(const QFont&)> large = [](const QFont& f) {
            QFont big = f;
            big.setPixelSize(pictures::PresentationStyle().font->pixelSize);
            return big;
        };
        Restyle(widget, "presentation.font", on, widget->font(), large, [&](const QFont& f) { widget->setFont(f); });
        // A table's rows are as high as its text was when it was made.
        const int row = QFontMetrics(widget->font()).height() + 4;
        for (QTableView* table : widget->findChildren<QTableView*>()) {
            QHeaderView* rows = table->verticalHeader();
            const std::function<int(const int&)> taller = [row](const int&) { return row; };
            Restyle(rows, "presentation.rowheight", on, rows->defaultSectionSize(), taller,
                    [&](const int& h) { rows->setDefaultSectionSize(h); });
        }
        if (widget->isWindow() && widget->isVisible()) {
            // Grown with its text, as far as the screen lets it.
            const QSize hint = widget->sizeHint();
            if (on) ResizeWithinScreen(widget, widget->size().expandedTo(hint));
        }
    });
}

void StyleChart(QChart* chart, bool on)
{
    const std::function<QFont(const QFont&)> large = Large;
    const std::function<QBrush(const QBrush&)> black = Black;
    Restyle(chart, "presentation.titleFont", on, chart->titleFont(), large,
            [&](const QFont& f) { chart->setTitleFont(f); });
    Restyle(chart, "presentation.titleBrush", on, chart->titleBrush(), black,
            [&](const QBrush& b) { chart->setTitleBrush(b); });
    QLegend* legend = chart->legend();
    Restyle(legend, "presentation.font", on, legend->font(), large, [&](const QFont& f) { legend->setFont(f); });
    Restyle(legend, "presentation.labelColor", on, legend->labelBrush(), black,
            [&](const QBrush& b) { legend->setLabelBrush(b); });
    for (QAbstractAxis* axis : chart->axes()) {
        Restyle(axis, "presentation.labelsFont", on, axis->labelsFont(), large,
                [&](const QFont& f) { axis->setLabelsFont(f); });
        Restyle(axis, "presentation.titleFont", on, axis->titleFont(), large,
                [&](const QFont& f) { axis->setTitleFont(f); });
        Restyle(axis, "presentation.labelsBrush", on, axis->labelsBrush(), black,
                [&](const QBrush& b) { axis->setLabelsBrush(b); });
        Restyle(axis, "presentation.titleBrush", on, axis->titleBrush(), black,
                [&](const QBrush& b) { axis->setTitleBrush(b); });
    }
    const std::function<QPen(const QPen&)> bold = Bold;
    // Series of other kinds than QXYSeries keep their look.
    for (QAbstractSeries* s : chart->series())
        if (auto* xy = qobject_cast<QXYSeries*>(s))
            Restyle(xy, "presentation.pen", on, xy->pen(), bold, [&](const QPen& p) { xy->setPen(p); });
}

#include "presentation.moc"
