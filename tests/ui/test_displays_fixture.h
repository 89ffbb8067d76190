#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QScrollBar>
#include <QStringList>
#include <memory>
#include <vector>

#include "automation/automationstate.h"
#include "core/eventqueue.h"
#include "core/simulation.h"
#include "simstate.h"
#include "sources/datasource.h"
#include "ui/common/messagebox.h"
#include "ui/displays/displaywindow.h"

// Puts the shared run state back as a fresh process has it and captures the
// message boxes.
class DisplayTest : public ::testing::Test {
protected:
    // What the drawing area shows, read back at canvas coordinates.
    struct Shot {
        QImage image;
        int hpos, vpos;
        QColor At(int x, int y) const { return image.pixelColor(x - hpos, y - vpos); }
    };
    static Shot Take(CDisplayWindow& dlg)
    {
        return {dlg.grab(dlg.DisplayRect()).toImage(), dlg.HScroll()->value(), dlg.VScroll()->value()};
    }

    void SetUp() override
    {
        Clean();
        SetMessageSink([this](const QString& text) { messages << text; });
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        Clean();
    }
    static void Clean() { ResetSimulationState(); }

    static CPoissonSource* AddSource()
    {
        auto s = std::make_unique<CPoissonSource>();
        CPoissonSource* raw = s.get();
        theSim.AddSource(std::move(s));
        return raw;
    }

    // Makes the events the processed history (taken earliest first), then
    // sets the clock to now.
    static void SetHistory(const std::vector<CSimEvent>& events, double now)
    {
        theEventQueue.Clear();
        theSim.m_time = -1e12;  // nothing is old enough to be trimmed
        for (const CSimEvent& e : events) theEventQueue.Insert(e);
        for (size_t i = 0; i < events.size(); ++i) theEventQueue.PopNext();
        theSim.m_time = now;
    }

    static CSimEvent Event(int type, double time, int source, double duration = 125, int low = 0, int high = 0,
                           uint32_t colour = kDefaultEventColour)
    {
        // Members in declaration order: colour, type, time, source, flags,
        // band, created, duration.
        return CSimEvent{colour, type, time, source, 0, low, high, time, duration};
    }

    static QColor Colour(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
    static QColor Green() { return QColor(20, 57, 5); }

    // Antialiased text has no pixel of the exact ink: count a pixel as ink
    // when it is nearer red than the background.
    static bool IsInk(QColor c, QColor background)
    {
        const auto dist = [](QColor a, QColor b) {
            const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
            return dr * dr + dg * dg + db * db;
        };
        return dist(c, QColor(255, 0, 0)) < dist(c, background);
    }
    static bool HasInk(const QImage& img, const QRect& area, QColor background)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (IsInk(img.pixelColor(x, y), background)) return true;
        return false;
    }

    QStringList messages;
};
