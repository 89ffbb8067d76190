#pragma once
#include <QHBoxLayout>
#include <QWidget>
#include <initializer_list>

// The row along a window's foot: a note that takes the spare width (or,
// without one, empty space), then the buttons at the right.
inline QHBoxLayout* ButtonRow(QWidget* note, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    if (note)
        row->addWidget(note, 1);
    else
        row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}
