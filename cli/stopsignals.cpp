#include "stopsignals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Under Node the signals are heard by the main thread (node-pre.js) while
// this module runs on a worker: it is told what to remove and to say, and
// keeps the signals that came while stopping was deferred for the module to
// take. Elsewhere (the page) there are none.
EM_JS(void, tarno_signals_install, (), {
    if (Module['tarnoStopSignals']) Module['tarnoStopSignals'].install();
});
EM_JS(void, tarno_signals_defer, (int deferred), {
    if (Module['tarnoStopSignals']) Module['tarnoStopSignals'].defer(deferred);
});
EM_JS(int, tarno_signals_take, (), { return Module['tarnoStopSignals'] ? Module['tarnoStopSignals'].take() : 0; });
EM_JS(void, tarno_signals_hold, (int slot, const char* path), {
    if (Module['tarnoStopSignals']) Module['tarnoStopSignals'].hold(slot, UTF8ToString(path));
});
EM_JS(void, tarno_signals_release, (int slot), {
    if (Module['tarnoStopSignals']) Module['tarnoStopSignals'].release(slot);
});
EM_JS(void, tarno_signals_note, (const char* note, const char* stopping), {
    if (Module['tarnoStopSignals']) Module['tarnoStopSignals'].note(UTF8ToString(note), UTF8ToString(stopping));
});
#endif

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

// The signals that came to the main thread, handled here.
void TakeSignals()
{
#ifdef __EMSCRIPTEN__
    while (const int s = tarno_signals_take()) OnStop(s);
#endif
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
#ifdef __EMSCRIPTEN__
    tarno_signals_install();
#endif
}

bool StopRequested()
{
    TakeSignals();
    return gStop != 0;
}

bool StopNowRequested()
{
    TakeSignals();
    return gStopNow != 0;
}

void DeferStop(bool deferred)
{
    gDeferred = deferred ? 1 : 0;
#ifdef __EMSCRIPTEN__
    tarno_signals_defer(gDeferred);
    TakeSignals();
#endif
    // A signal that came while deferred ends the process now.
    if (!deferred && gStop) OnStop(gStop);
}

void ForgetInterrupt()
{
    TakeSignals();
    const sig_atomic_t signal = gStop;
    gInterrupts = 0;
    gStop = 0;
    // A stop at once that came meanwhile, even during these lines, holds.
    if (gStopNow) gStop = signal ? signal : SIGTERM;
}

void SetStopNote(const char* note, const char* stopping)
{
    gNote = note ? note : "";
#ifdef __EMSCRIPTEN__
    tarno_signals_note(gNote, stopping ? stopping : "");
#else
    (void)stopping;
#endif
}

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
#ifdef __EMSCRIPTEN__
        tarno_signals_hold(i, path.c_str());
#endif
        return;
    }
}

void HeldTemporary::Release()
{
    if (m_slot >= 0) {
        gSlots[m_slot].used = 0;
#ifdef __EMSCRIPTEN__
        tarno_signals_release(m_slot);
#endif
    }
    m_slot = -1;
}
