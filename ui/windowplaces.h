#pragma once
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QDialog;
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
};

// Where the tool windows stand: their places the first time, the places kept
// in the settings, and their stacking above the frame. A kept place is the
// outer rectangle, frame included; the window system frames a window only
// after it is shown, so the size is mended once the frame is known.
class CWindowPlaces {
public:
    // Reads the kept places; they are put on the windows by Restore().
    void Read(QSettings& settings);
    // Names the windows and puts them in their default places.
    void Attach(const ToolWindows& tools);
    // Moves the windows to the places read, where there were any.
    void Restore();
    void Write(QSettings& settings) const;

    // In the settings' order.
    std::vector<QDialog*> Dialogs() const;
    // A tool window moved, resized or was shown: its frame may be known now.
    void FrameChanged(QObject* window);
    // Lifts the visible tool windows above the frame.
    void RaiseVisible() const;

private:
    struct Place {
        QDialog* dialog = nullptr;
        std::optional<QRect> kept;
        // Outer size to reach once the window system has put its frame on.
        QSize pendingOuter;
        bool hasPending = false;
    };
    static constexpr int kCount = 6;

    void PlaceByDefault(const ToolWindows& tools);
    static void ApplyOuterRect(Place& p, const QRect& outer);

    Place m_places[kCount];  // in the settings' order
};

// Raises a window where the platform stacks windows.
void RaiseWindow(QWidget* w);
// "Show" of a tool window: visible in its normal state and on top; a visible
// window stays put.
void ShowToolWindow(QDialog* dialog);
