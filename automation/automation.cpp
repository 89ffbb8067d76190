#include "automation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "automationstate.h"
#include "core/filecloser.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "core/simulation.h"
#include "sources/datasource.h"

namespace {

// Writes the whole text in one piece and flushes it, so a trial is either in
// the file whole or not at all; false when anything failed. A write cut short
// (a full disk, a file size limit) is taken back to where the file ended, and
// the stream is unbuffered (see OnAutomation), so no part of the text is left
// to reach the disk later, when the truncation has made room.
bool WriteWhole(std::FILE* f, const std::string& text)
{
    if (text.empty()) return std::fflush(f) == 0 && !std::ferror(f);
    struct stat st;
    const bool regular = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const size_t n = std::fwrite(text.data(), 1, text.size(), f);
    const bool flushed = std::fflush(f) == 0;
    const bool ok = n == text.size() && flushed && !std::ferror(f);
    if (!ok && regular) (void)::ftruncate(::fileno(f), st.st_size);
    return ok;
}

File OpenForAppending(const std::string& path)
{
    File f(std::fopen(path.c_str(), "a"));
    if (f) std::setvbuf(f.get(), nullptr, _IONBF, 0);
    return f;
}

void Throughput(double sent, double maxpackets, int32_t allocated, double& t, double& p)
{
    CRunStats stats;
    stats.m_sent = sent;
    stats.m_maxpackets = maxpackets;
    t = stats.PacketThroughputKbps(allocated);
    p = CRunStats::PercentOfAllocation(t, allocated);
}

const char* const kTitle = "Th. vs Load - at 128 kbps";

// The load of the trial after one at load: fine steps up to 1, coarser beyond.
double NextLoad(double load) { return load < 1.0 ? load + 0.05 : load + 0.2; }

// One trial: every source set to the load, then one run to the trial's
// length, timed by the trial timer. False when the run did not start.
bool RunTrial(CShell& shell, double load)
{
    for (int32_t i = 0; i < theSim.m_numsources; ++i) {
        auto* s = static_cast<CPoissonSource*>(theSim.Source(i));
        s->SetLambda(LambdaOfLoad(load));
        s->m_slotted = true;
        s->m_noalpha = 1;
    }
    theSim.m_time = 0;
    shell.SetTimer(kTimerTrial, 1000);
    // The trial ends at the first event past its length, on any machine.
    const bool started = RunToTime(theAutomation.m_trialduration);
    shell.KillTimer(kTimerTrial);
    return started;
}

}  // namespace

std::string TrialReport(int trial, double load, double now, double attempted, double sent, double maxpackets,
                        int32_t allocated, const std::string& protocol)
{
    double t, p;
    Throughput(sent, maxpackets, allocated, t, p);
    const std::string b = CSimulation::IntToText(allocated);
    std::string s;
    s += "\nStart of Run : " + CSimulation::IntToText(trial);
    s += "\nProtocol : " + protocol + "\nNo. of sources\t:" + CSimulation::IntToText(100);
    s += "\nLambda : " + CSimulation::RealToText(LambdaOfLoad(load), 6);
    s += "\nCollective Load ( sum of lambdas ) : " + CSimulation::RealToText(load, 6);
    s += "\nSlotted : Yes";
    s += "\nCurrent time : " + CSimulation::IntToText(TruncToInt(now));
    s += "\nPackets Attempted : " + CSimulation::IntToText(TruncToInt(attempted));
    s += "\nPackets Sent : " + CSimulation::IntToText(TruncToInt(sent));
    s += "\nMax packets possible: " + CSimulation::IntToText(TruncToInt(maxpackets));
    s += "\nBW Allocated : " + b +
         "  Av.Thoroughput(kbps): " + CSimulation::RealToText(t, static_cast<int32_t>(b.size()) + 1);
    s += "\nPercentage: " + CSimulation::RealToText(p, 4);
    s += "\n\n---------------------------";
    return s;
}

std::string TrialDataLine(double load, double sent, double maxpackets, int32_t allocated)
{
    double t, p;
    Throughput(sent, maxpackets, allocated, t, p);
    return "\n" + CSimulation::RealToText(load, 7) + "\t\t" + CSimulation::RealToText(p, 4);
}

namespace {

// The two result files of a sweep. A write that fails (a full disk) stops
// the sweep as an interruption with the message of the file concerned; it
// is never reported as success.
struct ResultFiles {
    File results, data;
    const char* error = nullptr;
    void Write(std::FILE* f, const std::string& text)
    {
        if (error) return;
        if (!WriteWhole(f, text)) error = f == results.get() ? "Error writing to results file" : "Error writing to graph file";
    }
};

// The trials, each reported as it ends; false when they were interrupted.
bool RunTrials(const AutomationOptions& options, CShell& shell, ResultFiles& files)
{
    double load = 0;
    for (int k = 1; k <= theAutomation.m_trials; ++k) {
        theAutomation.m_trial = static_cast<int16_t>(k);
        load = NextLoad(load);
        if (!RunTrial(shell, load)) return false;

        const CRunStats& st = theSim.m_stats;
        const int32_t b = theSim.m_protocols.m_allocated;
        files.Write(files.results.get(), TrialReport(k, load, theSim.m_time, st.m_attempted, st.m_sent,
                                                     st.m_maxpackets, b, theSim.m_defaultprotocol));
        files.Write(files.data.get(), TrialDataLine(load, st.m_sent, st.m_maxpackets, b));
        if (files.error) return false;
        if (options.onTrial) {
            double t, p;
            Throughput(st.m_sent, st.m_maxpackets, b, t, p);
            options.onTrial(k, theAutomation.m_trials, load, p);
        }
        if (!theAutomation.m_active) return false;
    }
    return true;
}

}  // namespace

AutomationOutcome OnAutomation(const AutomationOptions& options)
{
    CShell& shell = theRunControl.Shell();
    if (theAutomation.m_active) {
        theAutomation.m_active = false;
        return AutomationOutcome::kInterruptRequested;
    }
    if (theSim.m_running) return AutomationOutcome::kNotStarted;
    if (theSim.m_numsources > 0) {
        shell.MessageBox("Some data sources already present !");
        return AutomationOutcome::kNotStarted;
    }
    ResultFiles files;
    files.results = OpenForAppending(options.resultsPath);
    if (!files.results) {
        shell.MessageBox("Error writing to results file");
        return AutomationOutcome::kNotStarted;
    }
    files.data = OpenForAppending(options.dataPath);
    if (!files.data) {
        shell.MessageBox("Error writing to graph file");
        return AutomationOutcome::kNotStarted;
    }

    theAutomation.m_title = kTitle;
    theAutomation.m_trialduration = options.trialDuration;
    theAutomation.m_trials = options.trials;
    theAutomation.m_elapsed = 0;
    theAutomation.m_active = true;
    theSim.m_defaultprotocol = "aloha";
    for (int i = 0; i < 100; ++i) theSim.AddSource(std::make_unique<CPoissonSource>());

    files.Write(files.results.get(), std::string("\n\n\n---------------AUTOMATION RESULTS----------------") +
                                         "\n\n\nTITLE : " + theAutomation.m_title +
                                         "\n\nNo. of trials : " + CSimulation::IntToText(theAutomation.m_trials) +
                                         "\n----------------------------------------------");
    files.Write(files.data.get(), std::string("\n\n\n---------------AUTOMATION RESULTS----------------") +
                                      "\n\n\nTITLE : " + theAutomation.m_title + "\n\n" + "\nLoad\t\tTh.\n");

    const bool interrupted = files.error != nullptr || !RunTrials(options, shell, files);
    if (interrupted) {
        files.Write(files.results.get(), "\n\nInterrupted !!!");
        shell.MessageBox(files.error ? files.error : "Automation Interrupted");
    }
    if (options.elapsedSeconds) theAutomation.m_elapsed = options.elapsedSeconds();
    files.Write(files.results.get(),
                "\n\nTime Taken (in seconds): " + CSimulation::IntToText(TruncToInt(theAutomation.m_elapsed)));
    files.results.reset();
    files.data.reset();

    theSim.RemoveAllSources();
    const std::string title = theAutomation.m_title;
    theAutomation.Reset();
    theAutomation.m_title = title;
    return interrupted ? AutomationOutcome::kInterrupted : AutomationOutcome::kCompleted;
}
