#include "stopsignals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gInterrupts = 0;
volatile sig_atomic_t gStopNow = 0;
volatile sig_atomic_t gDeferred = 0;
const char* volatile gNote = "";

// The handler reads these, so a slot is filled before it is marked used.
struct Slot {
    volatile sig_atomic_t used;
    char path[PATH_MAX + 1];
};
Slot gSlots[4];

void Put(const char* s) { (void)!::write(2, s, std::strlen(s)); }

void OnStop(int signal)
{
    gStop = signal;
    if (signal == SIGINT && gInterrupts < 2) gInterrupts = gInterrupts + 1;
    if (signal != SIGINT || gInterrupts >= 2) gStopNow = 1;
    if (gDeferred) return;
    for (Slot& s : gSlots)
        if (s.used) ::unlink(s.path);
    Put("tarno-cli: interrupted");
    if (*gNote) {
        Put("; ");
        Put(gNote);
    }
    Put("\n");
    ::_exit(1);
}

}  // namespace

void InstallStopSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
    // No SA_RESTART: a wait in progress returns, and the sweep sees the stop.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

bool StopRequested() { return gStop != 0; }

bool StopNowRequested() { return gStopNow != 0; }

void DeferStop(bool deferred)
{
    gDeferred = deferred ? 1 : 0;
    // A signal that came while deferred ends the process now.
    if (!deferred && gStop) OnStop(gStop);
}

void ForgetInterrupt()
{
    const sig_atomic_t signal = gStop;
    gInterrupts = 0;
    gStop = 0;
    // A stop at once that came meanwhile, even during these lines, holds.
    if (gStopNow) gStop = signal ? signal : SIGTERM;
}

void SetStopNote(const char* note) { gNote = note ? note : ""; }

void HeldTemporary::Hold(const std::string& path)
{
    Release();
    if (path.size() > PATH_MAX) return;
    for (int i = 0; i < static_cast<int>(sizeof gSlots / sizeof gSlots[0]); ++i) {
        if (gSlots[i].used) continue;
        std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        gSlots[i].used = 1;
        m_slot = i;
        return;
    }
}

void HeldTemporary::Release()
{
    if (m_slot >= 0) gSlots[m_slot].used = 0;
    m_slot = -1;
}
