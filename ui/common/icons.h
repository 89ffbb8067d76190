#pragma once
#include <QIcon>
#include <QPixmap>

// The toolbar pictures and the program icon, drawn with QPainter so that the
// program needs no image files.
enum class ToolbarPicture {
    AddSources,      // a page with a plus sign
    ShowSources,     // an envelope with an arrow
    ShowBandwidth,   // a film strip
    ShowStatistics,  // an information sign
    RunStart,        // a play triangle
    RunPause,        // two pause bars
    RunStop,         // a stop square
    Automation,      // two overlapping squares, blue and red
};

inline constexpr int kToolbarPictureSize = 24;

// A 24 x 24 picture on a transparent background.
QPixmap DrawToolbarPicture(ToolbarPicture picture);
QIcon ToolbarIcon(ToolbarPicture picture);

// The program icon at one size (square, transparent outside the shape).
QPixmap DrawProgramIcon(int size);
// The program icon at 16, 24, 32, 48 and 64 pixels.
QIcon ProgramIcon();
