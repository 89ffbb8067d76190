#include "runsession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "automation/automationstate.h"
#include "eventqueue.h"
#include "simulation.h"
#include "sources/datasource.h"

bool RunToTime(double stopTime)
{
    CRunControl& rc = theRunControl;
    const double before = rc.StopTime();
    rc.SetStopTime(stopTime);
    const bool started = rc.StartRun();
    if (started) rc.RunLoop();
    // Put back after a refused start too, so the next run does not inherit this limit.
    rc.SetStopTime(before);
    return started;
}

RunStatus CurrentRunStatus()
{
    RunStatus s;
    s.time = theSim.m_time;
    s.handledEvents = theRunControl.HandledEvents();
    s.runEvents = theRunControl.RunEvents();
    if (theAutomation.m_active && theAutomation.m_trial > 0) {
        s.trial = theAutomation.m_trial;
        s.trials = theAutomation.m_trials;
        // Every source of the sweep has the trial's rate.
        if (theSim.m_numsources > 0)
            if (const auto* p = dynamic_cast<const CPoissonSource*>(theSim.Source(0))) {
                s.hasLoad = true;
                s.load = LoadOfLambda(p->m_lambda);
            }
    }
    if (!theSim.m_running) {
        s.state = RunState::kStopped;
    } else if (theSim.m_paused) {
        s.state = RunState::kPaused;
        if (const CSimEvent* e = theSim.m_curevent) {
            s.hasNext = true;
            s.nextKind = e->m_type;
            s.nextSource = e->m_source;
        }
        // A paced run's short waits between its events are part of running.
    } else if (theRunControl.m_delaywait && IsWatchedDelay(theSim.m_delay)) {
        s.state = RunState::kWaiting;
        s.delayMs = theSim.m_delay;
    } else {
        s.state = RunState::kRunning;
    }
    return s;
}

namespace {

std::string Fixed(double value, int decimals)
{
    // The first call only measures. The buffer gets one character more for the terminating null,
    // which pop_back then drops: 2.5 with one decimal measures 3, allocates 4 and returns "2.5".
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%.*f", decimals, value);
    text.pop_back();
    return text;
}

}  // namespace

bool IsDecimalTie(double value, int decimals)
{
    if (!std::isfinite(value)) return false;
    // A half is a value whose exact decimal expansion ends in 5 just past
    // the last decimal shown: it has at most 53 - (binary exponent) digits
    // after the point, all printed here.
    int exponent = 0;
    std::frexp(value, &exponent);
    // At least decimals + 1 digits are printed, so the digit at the cut exists even for large
    // values; 1100 is enough for any double. 0.125 with 2 decimals has a 5 at the cut and zeros
    // after it: a tie. 1.005 is stored slightly below its text, shows a 4 there and is none.
    const std::string all = Fixed(value, std::max(decimals + 1, std::min(1100, 53 - exponent)));
    const size_t cut = all.find('.') + 1 + static_cast<size_t>(decimals);
    return all[cut] == '5' && all.find_first_not_of('0', cut + 1) == std::string::npos;
}

std::string FixedText(double value, int decimals)
{
    // printf rounds a half to even: a half is moved off its tie, away from zero.
    const bool half = IsDecimalTie(value, decimals);
    // One representable step is enough: 0.125 becomes 0.13 instead of 0.12, and -0.125 becomes
    // -0.13.
    return Fixed(half ? std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL) : value, decimals);
}

// ---- the session

CRunSession::~CRunSession()
{
    // The run is stopped before its loop is closed. A held session never sets m_open, so its
    // destructor leaves the run control alone.
    if (!m_open) return;
    theRunControl.StopRun();
    CloseLoop();
}

void CRunSession::Drive(bool started)
{
    // False also means the command acted on a run already going on, whose open loop must not be
    // begun again. When held, the run is already over here.
    if (!started || m_driving == Driving::kHeld) return;
    theRunControl.BeginLoop(m_loop);
    m_open = true;
}

void CRunSession::CloseLoop()
{
    m_open = false;
    theRunControl.EndLoop(m_loop);
}

void CRunSession::Start()
{
    if (theSim.m_running) {
        // OnPause toggles, so it is called only for a paused run; otherwise Start would pause a
        // running one.
        if (theSim.m_paused) theRunControl.OnPause();
        return;
    }
    Drive(theRunControl.OnStart(m_driving == Driving::kHeld));
}

void CRunSession::Pause() { theRunControl.OnPause(); }

void CRunSession::Stop()
{
    theRunControl.StopRun();
    if (m_open) CloseLoop();
}

void CRunSession::Step() { Drive(theRunControl.OnStep(m_driving == Driving::kHeld)); }

void CRunSession::RunUntil(double ms) { Drive(theRunControl.RunUntil(ms, m_driving == Driving::kHeld)); }

void CRunSession::RunUntilEvent(uint64_t n) { Drive(theRunControl.RunUntilEvent(n, m_driving == Driving::kHeld)); }

CRunSession::Progress CRunSession::Advance(uint64_t maxEvents, double batchEnd)
{
    Progress p;
    if (!m_open) return p;
    p.why = CRunControl::Advanced::kBatchDone;
    if (maxEvents == 0) return p;
    const uint64_t before = theRunControl.HandledEvents();
    p.why = theRunControl.Advance(m_loop, maxEvents, batchEnd);
    if (p.why == CRunControl::Advanced::kEnded) CloseLoop();
    // Taken after CloseLoop, because ending the loop brings the handled count up to date.
    p.handled = theRunControl.HandledEvents() - before;
    return p;
}
