#pragma once
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QEvent;
class QObject;
class QSettings;
class QWidget;

// The main frame's tool windows, one pointer each.
struct ToolWindows {
    QDialog* sources;     // adding data sources
    QDialog* timeline;    // the data-source timeline
    QDialog* bandwidth;   // the bandwidth display
    QDialog* resolution;  // the display resolution
    QDialog* statistics;  // the simulation statistics
    QDialog* chart;       // the automation's throughput curve
    QDialog* eventlog;    // the handled events
    QDialog* future;      // the events to come
};

// Where the tool windows stand: their places the first time, the places kept
// in the settings, and their stacking above the frame. A kept place is the
// outer rectangle, frame included. Window managers differ in what they make
// of a place asked for before they have framed the window, so a window is
// put where its own area belongs inside the kept rectangle (by the margins
// the frame had at the last close) and mended once its frame is known: what
// is written at the close is then what was read at the start.
class CWindowPlaces {
public:
    // Reads the kept places; they are put on the windows by Restore().
    void Read(QSettings& settings);
    // Names the windows and puts them in their default places.
    void Attach(const ToolWindows& tools);
    // Moves the windows to the places read, where there were any. A place
    // whose title bar would lie off every screen is brought onto the nearest.
    void Restore();
    void Write(QSettings& settings) const;

    // In the settings' order.
    std::vector<QDialog*> Dialogs() const;
    // A tool window moved, resized or was shown: its frame may be known now.
    void FrameChanged(QObject* window);
    // An event of the application seen by the frame's filter: the tool
    // windows are kept above frame, and a framed window's place mended.
    void FrameEvent(QWidget* frame, QObject* watched, QEvent* event);
    // Lifts the program's visible windows above the frame, the one used
    // last on top (and a modal box above them all), so that lifting them
    // never buries the window the user works in.
    void RaiseVisible() const;
    // The visible windows RaiseVisible lifts, in the order it lifts them.
    std::vector<QWidget*> StackingOrder() const;

    // The outer rectangle moved, where needed, so that a strip of its title
    // bar lies on one of the screens.
    static QRect Reachable(const QRect& outer, int titleHeight);
    // A window of the program comes up, or the screen's free area changes
    // (a taskbar appears): the window is kept inside the free area.
    void KeepInside(QWidget* w) const;

private:
    struct Place {
        QDialog* dialog = nullptr;
        std::optional<QRect> kept;
        // The outer rectangle to reach once the window system has framed
        // the window.
        std::optional<QRect> pending;
        int looks = 0;  // checks for a frame made without an event
    };
    static constexpr int kMaxLooks = 40;
    static constexpr int kCount = 8;

    void PlaceByDefault(const ToolWindows& tools);
    // Margins of a framed window; none for one the window system has not
    // framed yet.
    static std::optional<QMargins> FrameOf(const QDialog* d);
    QMargins KnownMargins() const;

    // A window of the frame that the user works in: shown or activated.
    bool IsInUseCandidate(const QObject* watched) const;
    void NoteInUse(QWidget* w);
    QWidget* Frame() const;
    void KeepVisibleInside() const;
    bool m_watchingscreens = false;

    Place m_places[kCount];  // in the settings' order
    // The frame's other windows, the one activated or shown last at the end.
    std::vector<QPointer<QWidget>> m_inuse;
    // Read at the start, or learnt from the first window framed.
    std::optional<QMargins> m_margins;
};

// Raises a window where the platform stacks windows.
void RaiseWindow(QWidget* w);
// Tests see every raise asked for, on any platform.
void SetRaiseHook(std::function<void(QWidget*)> hook);
// "Show" of a tool window: visible in its normal state and on top; a visible
// window stays put.
void ShowToolWindow(QDialog* dialog);
// Shown, on top and active, so that the frame does not become the active
// window and lift its tool windows over this one.
void ShowInFront(QWidget* w);
