/*
 * Gathers the clock, the sources' delays, the totals and the automation's progress into one
 * RunView that a display can draw from.
 */
#include "pictures/run.h"

#include <algorithm>

#include "automation/automationstate.h"
#include "sources/datasource.h"

namespace pictures {

RunView CurrentRun()
{
    RunView run;
    run.now = theSim.m_time;
    run.dsusec = theSim.m_dsusec;
    run.bwusec = theSim.m_bwusec;
    // The smaller of the counter and the container's size bounds the loop: 12 counted with 10 held
    // reads 10, and a negative counter reads none.
    const int n = std::min<int>(theSim.m_numsources, static_cast<int>(theSim.m_sources.size()));
    run.avgdelays.reserve(size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i) run.avgdelays.push_back(theSim.Source(i)->m_avgdelay);
    run.history = History(theEventQueue.History());
    run.totalbandwidth = theSim.m_protocols.m_totalbandwidth;
    run.allocated = theSim.m_protocols.m_allocated;
    run.stats = theSim.m_stats;
    run.automation = theAutomation.m_active;
    run.trial = theAutomation.m_trial;
    run.trials = theAutomation.m_trials;
    run.trialduration = theAutomation.m_trialduration;
    return run;
}

}  // namespace pictures
