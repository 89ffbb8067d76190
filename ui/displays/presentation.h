#pragma once
// Presentation mode: the displays and charts written large and in high
// contrast, to be read from the back of a lecture hall off a projector.
// One switch for the whole program, kept in the settings; every display
// follows it as it is switched.
#include <QObject>
#include <functional>

#include "pictures/picture.h"

class QAction;
class QChart;
class QMenu;
class QSettings;
class QSize;
class QWidget;

// The chart text's least pixel size in presentation mode.
constexpr int kPresentationChartPixels = 20;

bool PresentationMode();
void SetPresentationMode(bool on);
// Calls apply with the mode now, and again at every switch while context
// lives.
void FollowPresentation(QObject* context, std::function<void(bool on)> apply);
// The displays' pictures in either mode.
const pictures::Style& DisplayStyle(bool presentation);

// Grows (or shrinks) window to size, moved where it must be so that it
// stays inside its screen's free area, as every window of the program does.
void ResizeWithinScreen(QWidget* window, const QSize& size);

// View > Presentation Mode: checkable, started from the state the settings
// keep and written back to them at every switch (not only at a clean close).
// before runs ahead of the switch (while every window still has its look),
// after once every window has followed it.
QAction* AddPresentationCommand(QMenu* view, QWidget* frame, QSettings* settings,
                                std::function<void(bool on)> before = nullptr,
                                std::function<void(bool on)> after = nullptr);

// A window of text (a log, a table, an inspector, a status line) in
// presentation mode's text size while the mode is on, its own otherwise;
// a table's rows follow the text.
void FollowPresentationText(QWidget* widget);

// chart in presentation mode (every font at least kPresentationChartPixels,
// text in black, each series a wider line in a colour legible on the
// chart's white) or as it was before. Call again for series and axes added
// since.
void StyleChart(QChart* chart, bool presentation);
