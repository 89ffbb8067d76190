#pragma once
// What the two charts write and colour alike: their series' palette, their
// numbers and their CSV fields.
#include <QColor>
#include <QString>

#include "core/simulation.h"
#include "scenario/csv.h"

// One colour a series, in this order.
inline const QColor kChartPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                       QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                       QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22)};
inline constexpr int kChartPaletteSize = static_cast<int>(sizeof kChartPalette / sizeof kChartPalette[0]);

// Shortest text that reads back as the same double.
inline QString NumberText(double v) { return QString::fromStdString(RoundTripText(v)); }

inline QString CsvQuoted(const QString& text) { return QString::fromStdString(CsvField(text.toStdString())); }
