#include "windowplaces.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <iterator>

#include "settings.h"

namespace {

// The settings' names of the windows, in the order their places are kept.
const char* const kNames[] = {"dlg_dsadd", "dlg_dsshow", "dlg_bwshow", "dlg_zoom", "dlg_display", "dlg_throughput"};

// What the window system adds around a window; nothing until it has framed it.
QSize FrameExtra(const QDialog* d) { return d->frameGeometry().size() - d->size(); }

}  // namespace

void RaiseWindow(QWidget* w)
{
    // The offscreen platform of the tests has no stacking, and says so at
    // every raise().
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (canRaise) w->raise();
}

void ShowToolWindow(QDialog* dialog)
{
    if (!dialog->isVisible() || dialog->isMinimized()) dialog->showNormal();
    RaiseWindow(dialog);
}

void CWindowPlaces::Read(QSettings& settings)
{
    for (int i = 0; i < kCount; ++i) m_places[i].kept = ReadDialogRect(settings, QString::fromLatin1(kNames[i]));
}

void CWindowPlaces::Attach(const ToolWindows& tools)
{
    QDialog* const dialogs[kCount] = {tools.sources,    tools.timeline,   tools.bandwidth,
                                      tools.resolution, tools.statistics, tools.chart};
    static_assert(std::size(kNames) == kCount);
    for (int i = 0; i < kCount; ++i) {
        m_places[i].dialog = dialogs[i];
        dialogs[i]->setObjectName(QString::fromLatin1(kNames[i]));
    }
    PlaceByDefault(tools);
}

void CWindowPlaces::PlaceByDefault(const ToolWindows& t)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Before a window is shown its frame is unknown; allow for a title bar.
    constexpr int kTitle = 30, kGap = 8;
    // Below the menu and toolbar of the maximised frame, in two columns:
    // the timeline over the statistics, the bandwidth display over the
    // resolution window, and the source window to their right.
    const int x0 = avail.left() + kGap;
    const int y0 = avail.top() + 100;
    auto place = [&](QDialog* d, int x, int y) {
        x = std::max(avail.left(), std::min(x, avail.right() + 1 - d->width()));
        y = std::max(avail.top(), std::min(y, avail.bottom() + 1 - d->height() - kTitle));
        d->move(x, y);
    };
    auto placeCentred = [&](QDialog* d) {
        place(d, avail.center().x() - d->width() / 2, avail.center().y() - d->height() / 2);
    };
    place(t.timeline, x0, y0);
    place(t.statistics, x0, y0 + t.timeline->height() + kTitle + kGap);
    const int x1 = x0 + std::max(t.timeline->width(), t.statistics->width()) + 2 * kGap;
    place(t.bandwidth, x1, y0);
    place(t.resolution, x1, y0 + t.bandwidth->height() + kTitle + kGap);
    // The chart opens over the middle of the frame, where there is room for it.
    placeCentred(t.chart);
    const int x2 = x1 + std::max(t.bandwidth->width(), t.resolution->width()) + 2 * kGap;
    if (x2 + t.sources->width() <= avail.right() + 1)
        place(t.sources, x2, y0);
    else
        placeCentred(t.sources);
}

void CWindowPlaces::Restore()
{
    for (Place& p : m_places)
        if (p.kept) ApplyOuterRect(p, *p.kept);
}

void CWindowPlaces::ApplyOuterRect(Place& p, const QRect& outer)
{
    QDialog* d = p.dialog;
    // For a window, move() places its frame.
    d->move(outer.topLeft());
    const QSize extra = FrameExtra(d);
    d->resize((outer.size() - extra).expandedTo(QSize(1, 1)));
    // Until the window system has framed the window, its frame counts as
    // nothing; take the frame off once it is known.
    p.pendingOuter = outer.size();
    p.hasPending = extra.isNull();
}

void CWindowPlaces::FrameChanged(QObject* window)
{
    for (Place& p : m_places) {
        if (p.dialog != window || !p.hasPending) continue;
        const QSize extra = FrameExtra(p.dialog);
        if (extra.isNull()) return;
        p.hasPending = false;
        p.dialog->resize((p.pendingOuter - extra).expandedTo(QSize(1, 1)));
        return;
    }
}

void CWindowPlaces::Write(QSettings& settings) const
{
    // A window that was never framed (hidden all along) is given the frame
    // the others have, so that its size does not shrink from one start to
    // the next.
    QSize knownExtra(0, 0);
    for (const Place& p : m_places) {
        const QSize extra = FrameExtra(p.dialog);
        if (!extra.isNull()) {
            knownExtra = extra;
            break;
        }
    }
    for (int i = 0; i < kCount; ++i) {
        const Place& p = m_places[i];
        QRect outer = p.dialog->frameGeometry();
        if (outer.size() == p.dialog->size()) {
            // Unframed: the stored outer size when the window took it whole,
            // else (a fixed size) its own size in the frame the others have.
            if (p.hasPending && p.dialog->size() == p.pendingOuter)
                outer.setSize(p.pendingOuter);
            else
                outer.setSize(p.dialog->size() + knownExtra);
        }
        WriteDialogRect(settings, QString::fromLatin1(kNames[i]), outer);
    }
}

std::vector<QDialog*> CWindowPlaces::Dialogs() const
{
    std::vector<QDialog*> dialogs;
    for (const Place& p : m_places) dialogs.push_back(p.dialog);
    return dialogs;
}

void CWindowPlaces::RaiseVisible() const
{
    // A modal box over the frame stays on top.
    if (QApplication::activeModalWidget()) return;
    for (const Place& p : m_places)
        if (p.dialog->isVisible()) RaiseWindow(p.dialog);
}
