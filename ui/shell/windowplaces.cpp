#include "ui/shell/windowplaces.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <iterator>

#include "ui/common/screenarea.h"
#include "ui/displays/displaywindow.h"
#include "ui/shell/settings.h"

namespace {

// The settings' names of the windows, in the order their places are kept.
const char* const kNames[] = {"dlg_dsadd",   "dlg_dsshow",     "dlg_bwshow",   "dlg_zoom",
                              "dlg_display", "dlg_throughput", "dlg_eventlog", "dlg_future"};

// A title bar is taken to be at least this high before its frame is known,
// and at least this much of its width must lie on a screen to be grabbed.
constexpr int kMinTitle = 20, kMinGrab = 60;

}  // namespace

namespace {

std::function<void(QWidget*)>& RaiseHook()
{
    static std::function<void(QWidget*)> hook;
    return hook;
}

}  // namespace

void SetRaiseHook(std::function<void(QWidget*)> hook) { RaiseHook() = std::move(hook); }

void RaiseWindow(QWidget* w)
{
    if (RaiseHook()) RaiseHook()(w);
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

void ShowInFront(QWidget* w)
{
    w->show();
    RaiseWindow(w);
    w->activateWindow();
}

void CWindowPlaces::Read(QSettings& settings)
{
    for (int i = 0; i < kCount; ++i) m_places[i].kept = ReadDialogRect(settings, QString::fromLatin1(kNames[i]));
    m_margins = ReadFrameMargins(settings);
}
void CWindowPlaces::Attach(const ToolWindows& tools)
{
    QDialog* const dialogs[kCount] = {tools.sources,    tools.timeline, tools.bandwidth, tools.resolution,
                                      tools.statistics, tools.chart,    tools.eventlog,  tools.future};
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
    // The log under the two columns, where a run's rows can be read beside
    // its pictures.
    const int logY =
        y0 + std::max(t.timeline->height() + t.statistics->height(), t.bandwidth->height() + t.resolution->height()) +
        2 * (kTitle + kGap);
    place(t.eventlog, x0, logY);
    // The events to come beside those handled.
    place(t.future, x0 + t.eventlog->width() + 2 * kGap, logY);
    if (x2 + t.sources->width() <= avail.right() + 1)
        place(t.sources, x2, y0);
    else
        placeCentred(t.sources);
}

std::optional<QMargins> CWindowPlaces::FrameOf(const QDialog* d)
{
    const QRect inner = d->geometry(), outer = d->frameGeometry();
    if (inner == outer) return std::nullopt;
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QMargins CWindowPlaces::KnownMargins() const
{
    for (const Place& p : m_places)
        if (const std::optional<QMargins> m = FrameOf(p.dialog)) return *m;
    return m_margins.value_or(QMargins());
}

QRect CWindowPlaces::Reachable(const QRect& outer, int titleHeight)
{
    const int title = std::max(titleHeight, kMinTitle);
    const QRect caption(outer.left(), outer.top(), outer.width(), title);
    const int grab = std::min(kMinGrab, outer.width());
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* s : screens) {
        const QRect on = caption & s->availableGeometry();
        if (on.width() >= grab && on.height() >= std::min(title, 10)) return outer;
    }
    // Onto the screen nearest to it, as much of it as fits.
    const QScreen* nearest = QGuiApplication::primaryScreen();
    int64_t best = -1;
    for (QScreen* s : screens) {
        const QPoint d = s->availableGeometry().center() - outer.center();
        const int64_t dist = int64_t(d.x()) * d.x() + int64_t(d.y()) * d.y();
        if (best < 0 || dist < best) {
            best = dist;
            nearest = s;
        }
    }
    if (!nearest) return outer;
    const QRect avail = nearest->availableGeometry();
    QRect moved = outer;
    const int x = std::max(avail.left(), std::min(outer.left(), avail.right() + 1 - outer.width()));
    const int y = std::max(avail.top(), std::min(outer.top(), avail.bottom() + 1 - outer.height()));
    moved.moveTopLeft(QPoint(x, y));
    return moved;
}

void CWindowPlaces::KeepInside(QWidget* w) const
{
    if (!w || !w->isVisible() || w->isMaximized() || w->isFullScreen()) return;
    const bool framed = w->frameGeometry() != w->geometry();
    const QRect outer = framed ? w->frameGeometry() : w->geometry().marginsAdded(KnownMargins());
    const QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen) screen = w->screen();
    if (!screen) return;
    const QRect target = MovedInside(outer, screen->availableGeometry());
    if (target == outer) return;
    // move() places the frame of a window.
    w->move(framed ? target.topLeft() : target.topLeft() + (w->pos() - outer.topLeft()));
}

void CWindowPlaces::KeepVisibleInside() const
{
    for (QWidget* w : StackingOrder()) KeepInside(w);
}

void CWindowPlaces::Restore()
{
    const QMargins m = KnownMargins();
    for (Place& p : m_places) {
        if (!p.kept) continue;
        const QRect outer = Reachable(*p.kept, m.top());
        if (p.dialog->isVisible()) {
            // The window's own area, where it lies inside the frame it will get.
            p.dialog->setGeometry(outer.marginsRemoved(m));
        } else {
            // Hidden, it is placed by its frame, as Qt has it until shown.
            p.dialog->move(outer.topLeft());
            p.dialog->resize(outer.size().shrunkBy(m));
        }
        // A display whose canvas is still too small for the size kept
        // takes it once its sources are there.
        if (auto* display = qobject_cast<CDisplayWindow*>(p.dialog)) display->WantSize(outer.size().shrunkBy(m));
        p.pending = outer;
        FrameChanged(p.dialog);
    }
}

void CWindowPlaces::FrameChanged(QObject* window)
{
    for (Place& p : m_places) {
        if (p.dialog != window || !p.pending) continue;
        const std::optional<QMargins> m = FrameOf(p.dialog);
        if (!m) {
            // A window manager that leaves the window's own area where it
            // was asked to be sends no move when it frames it: look again
            // shortly, a limited number of times.
            if (p.dialog->isVisible() && p.looks < kMaxLooks) {
                ++p.looks;
                QDialog* d = p.dialog;
                QTimer::singleShot(50, d, [this, d] { FrameChanged(d); });
            }
            return;
        }
        m_margins = *m;
        const QRect target = p.pending->marginsRemoved(*m);
        p.pending.reset();
        // The frame is known now: mend whatever the window manager made of
        // the place asked for before it.
        if (p.dialog->geometry() != target) p.dialog->setGeometry(target);
        KeepInside(p.dialog);
        return;
    }
}

void CWindowPlaces::Write(QSettings& settings) const
{
    const QMargins known = KnownMargins();
    for (int i = 0; i < kCount; ++i) {
        const Place& p = m_places[i];
        QRect outer;
        if (FrameOf(p.dialog)) {
            outer = p.dialog->frameGeometry();
        } else if (p.pending) {
            // Never framed since its place was read: that place, unchanged.
            outer = *p.pending;
        } else {
            // Never framed, at its default place (which is the frame's):
            // its own size in the frame the others have.
            outer = QRect(p.dialog->pos(), p.dialog->size().grownBy(known));
        }
        WriteDialogRect(settings, QString::fromLatin1(kNames[i]), outer);
    }
    if (!known.isNull()) WriteFrameMargins(settings, known);
}

std::vector<QDialog*> CWindowPlaces::Dialogs() const
{
    std::vector<QDialog*> dialogs;
    for (const Place& p : m_places) dialogs.push_back(p.dialog);
    return dialogs;
}

void CWindowPlaces::FrameEvent(QWidget* frame, QObject* watched, QEvent* event)
{
    // Lifts them now and once more when the window manager, which may
    // restack the frame after telling us it is active, is done.
    const auto raise = [this, frame] {
        RaiseVisible();
        QTimer::singleShot(150, frame, [this] { RaiseVisible(); });
    };
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Tool windows hear of it too when their owner is activated: only
        // the window that is active itself counts.
        if (watched == QApplication::activeWindow() && IsInUseCandidate(watched))
            NoteInUse(static_cast<QWidget*>(watched));
        [[fallthrough]];
    case QEvent::MouseButtonPress:
        // Not every window manager keeps a frame's own windows above it when
        // the frame is clicked or activated (jwm does not); lift them.
        if (watched == frame || (watched->isWindowType() && watched == frame->windowHandle())) raise();
        break;
    case QEvent::WindowUnblocked:
        // A modal box over the frame has closed. While it was up, clicks on
        // the frame reached only the window manager, which may have lifted
        // the frame over its tool windows; Qt saw no activation to answer.
        if (watched == frame) raise();
        break;
    case QEvent::Show:
        // A window that comes up is the newest in use, and lies where it can
        // be seen whole, once the window system has placed it.
        if (IsInUseCandidate(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            NoteInUse(w);
            QTimer::singleShot(0, w, [this, w] { KeepInside(w); });
        }
        if (!m_watchingscreens) {
            m_watchingscreens = true;
            for (QScreen* screen : QGuiApplication::screens())
                QObject::connect(screen, &QScreen::availableGeometryChanged, frame, [this] { KeepVisibleInside(); });
        }
        FrameChanged(watched);
        break;
    case QEvent::Move:
    case QEvent::Resize: FrameChanged(watched); break;
    default: break;
    }
}

QWidget* CWindowPlaces::Frame() const { return m_places[0].dialog ? m_places[0].dialog->parentWidget() : nullptr; }

bool CWindowPlaces::IsInUseCandidate(const QObject* watched) const
{
    if (!watched->isWidgetType()) return false;
    const auto* w = static_cast<const QWidget*>(watched);
    if (!w->isWindow() || w->windowModality() != Qt::NonModal) return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) return false;
    const QWidget* frame = Frame();
    return frame && w != frame && w->parentWidget() && w->parentWidget()->window() == frame;
}

void CWindowPlaces::NoteInUse(QWidget* w)
{
    m_inuse.erase(std::remove_if(m_inuse.begin(), m_inuse.end(),
                                 [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; }),
                  m_inuse.end());
    m_inuse.emplace_back(w);
}

std::vector<QWidget*> CWindowPlaces::StackingOrder() const
{
    // The tool windows in the settings' order, then the frame's other
    // windows; those used since, by when they were last used.
    std::vector<QWidget*> order;
    for (const Place& p : m_places)
        if (p.dialog && p.dialog->isVisible()) order.push_back(p.dialog);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && IsInUseCandidate(w) && std::find(order.begin(), order.end(), w) == order.end())
            order.push_back(w);
    auto rank = [this](const QWidget* w) -> ptrdiff_t {
        for (size_t i = 0; i < m_inuse.size(); ++i)
            if (m_inuse[i] == w) return static_cast<ptrdiff_t>(i);
        return -1;
    };
    std::stable_sort(order.begin(), order.end(), [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
    return order;
}

void CWindowPlaces::RaiseVisible() const
{
    for (QWidget* w : StackingOrder()) RaiseWindow(w);
    // A modal box stays above them all.
    if (QWidget* modal = QApplication::activeModalWidget()) RaiseWindow(modal);
}
