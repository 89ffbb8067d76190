#pragma once
// The speed of a watched run, from one event at a time to full speed, as a
// slider and a Delay field set it: one table and one set of texts, so that
// what the slider shows is what the run does. Standard C++ only.
#include <cstdint>
#include <string>

struct RunSpeed {
    bool oneAtATime = false;  // the run pauses; Start goes on by one event
    int32_t delayMs = 0;      // theSim.m_delay: a watched delay, or a Delay typed below one
    double pace = 0;          // CRunControl's pace, events a second (0: none)
};

// The slider's places, the slowest first: one event at a time, then rates
// on a near-logarithmic scale (1, 2, 5 a decade) from 2 events a second
// to 500,000, then full speed.
int SpeedPositions();
RunSpeed SpeedAt(int position);
// The place nearest a speed (by its rate, on the log scale).
int PositionOf(const RunSpeed& speed);

// A Delay typed, in ms from 0 to 500: 0 is full speed, 30 and more a
// watched run that paints every event, anything shorter a run paced at one
// event per delay.
RunSpeed SpeedOfDelay(double ms);

// Events a second the speed makes (0 at full speed and one at a time).
double EventsPerSecond(const RunSpeed& speed);
// "one event at a time (F5)", "about 5 events/s", "about 20,000 events/s",
// "full speed".
std::string SpeedText(const RunSpeed& speed);
// The Delay field's text of a speed: whole ms, or a fraction of one.
std::string DelayText(const RunSpeed& speed);
