#pragma once
#include <QIcon>
#include <QPixmap>

// The 16 x 16 pictures of the source types, by their resource numbers:
// 134 a Poisson source (packets at irregular times), 135 an audio source
// (a loudspeaker), 136 a constant-bit-rate source (evenly spaced packets).
// Any other number gives a null pixmap.
QPixmap SourceIconPixmap(int id);
QIcon SourceIcon(int id);
