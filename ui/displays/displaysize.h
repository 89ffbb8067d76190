#pragma once
#include <QFrame>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSize>
#include <QWidget>
#include <algorithm>

#include "pictures/picture.h"

// The layout of a resizable display window: at its first size the frame,
// the drawing area inside it and the two scroll bars are where the window's
// resource put them; a larger window gives the extra room to the drawing
// area, with the scroll bars along its right and bottom edges. The window
// never gets smaller than its first size, nor larger than shows the whole
// canvas.
class CDisplaySize {
public:
    // Call once every part is placed at the first size.
    void Capture(QWidget* window, QFrame* frame, QScrollBar* vbar, QScrollBar* hbar)
    {
        m_window = window;
        m_frame = frame;
        m_vbar = vbar;
        m_hbar = hbar;
        m_base = window->size();
        m_baseframe = frame->geometry();
        m_basev = vbar->geometry();
        m_baseh = hbar->geometry();
        window->setMinimumSize(m_base);
        window->setMaximumSize(m_base);
    }

    // The largest size shows the canvas whole. A size asked for that the
    // canvas did not allow yet (a window's place from the last session,
    // before its sources are there) is taken as far as the canvas allows.
    void SetCanvas(const QSize& canvas)
    {
        const QSize area = m_baseframe.size() - QSize(4, 4);
        m_window->setMaximumSize(m_base + (canvas - area).expandedTo(QSize(0, 0)));
        if (m_wanted.isValid() && m_window->size() != m_wanted)
            m_window->resize(m_wanted.boundedTo(m_window->maximumSize()).expandedTo(m_window->minimumSize()));
    }
    // The size the window is asked for; kept until it has it whole, or
    // until it is resized while it could have had it (by the user).
    void Want(const QSize& size) { m_wanted = size; }
    void Resized()
    {
        if (!m_wanted.isValid()) return;
        const QSize most = m_window->maximumSize();
        const bool couldHave = m_wanted.width() <= most.width() && m_wanted.height() <= most.height();
        if (m_window->size() == m_wanted || couldHave) m_wanted = QSize();
    }

    // Places the parts for the window's present size and returns the
    // drawing area. The scroll ranges follow; their positions stay where
    // they can.
    QRect Layout(QRect& displayrect, const QRect& canvas, int& vrangeend, int& hrangeend)
    {
        const QSize grow = (m_window->size() - m_base).expandedTo(QSize(0, 0));
        const QRect frame = m_baseframe.adjusted(0, 0, grow.width(), grow.height());
        m_frame->setGeometry(frame);
        m_vbar->setGeometry(m_basev.translated(grow.width(), 0).adjusted(0, 0, 0, grow.height()));
        m_hbar->setGeometry(m_baseh.translated(0, grow.height()).adjusted(0, 0, grow.width(), 0));
        displayrect = frame.adjusted(2, 2, -2, -2);
        // As the ranges are set at a reset, less the reset of the positions.
        vrangeend = pictures::ScrollRangeEnd(canvas.height(), displayrect.height());
        hrangeend = pictures::ScrollRangeEnd(canvas.width(), displayrect.width());
        const QSignalBlocker blockv(m_vbar);
        const QSignalBlocker blockh(m_hbar);
        m_vbar->setRange(0, pictures::LastScrollPosition(vrangeend));
        m_hbar->setRange(0, pictures::LastScrollPosition(hrangeend));
        return displayrect;
    }

private:
    QWidget* m_window = nullptr;
    QFrame* m_frame = nullptr;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    QSize m_base;
    QSize m_wanted;
    QRect m_baseframe, m_basev, m_baseh;
};
