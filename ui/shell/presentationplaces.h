#pragma once
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

// Rectangles for windows that want these (outer) sizes, sharing area
// without overlapping: in columns, the windows in their order, each column
// as wide as its widest window wants and each window as high as it wants,
// all shrunk in proportion where the area is too small, but never below
// least; a column's spare height goes to its first windows, up to most. Of
// the column counts, the one that leaves the windows the most of what they
// want.
std::vector<QRect> ShareArea(const QRect& area, const std::vector<QSize>& wanted, const std::vector<QSize>& least,
                             const std::vector<QSize>& most);

// Presentation mode's places: switched on, the open displays share the
// free area of the frame's screen (below its menu and toolbar) without
// overlapping; switched off, each goes back to the place and size it had.
class CPresentationPlaces {
public:
    using Windows = std::function<std::vector<QWidget*>()>;
    CPresentationPlaces(QWidget* frame, Windows displays)
        : m_frame(frame),
          m_displays(std::move(displays))
    {}

    // Before the windows follow a switch: on, the places to come back to.
    void BeforeSwitch(bool on);
    // Once they have followed it: arranged, or put back.
    void AfterSwitch(bool on);
    // The area the displays share.
    QRect FreeArea() const;

private:
    struct Kept {
        QPointer<QWidget> window;
        QPoint pos;
        QSize size;
    };
    QWidget* m_frame;
    Windows m_displays;
    std::vector<Kept> m_kept;
};
