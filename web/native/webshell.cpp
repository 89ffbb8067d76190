#include "webshell.h"

#include <emscripten.h>

#include "core/runcontrol.h"
#include "eventrecorder.h"
#include "picture.h"

// The worker's side of these (worker.ts): a turn of its event loop, a sleep
// that a command ends early, and a note to the page.
EM_ASYNC_JS(void, tarno_js_yield, (), { await Module['tarnoYield'](); });
EM_ASYNC_JS(void, tarno_js_wait, (double ms), { await Module['tarnoWait'](ms); });
EM_JS(void, tarno_js_notify, (const char* kind, const char* text),
      { Module['tarnoNotify'](UTF8ToString(kind), UTF8ToString(text)); });

namespace {

// A free run gives the event loop a turn this often: a command waits no
// longer, and the page's frame requests are answered within a frame.
constexpr double kSliceMs = 6;

int TimerIndex(int id)
{
    if (id == kTimerDelay) return 0;
    if (id == kTimerTrial) return 1;
    if (id == kTimerStats) return 2;
    return -1;
}

}  // namespace

CWebShell theWebShell;

CWebShell::CWebShell()
{
    // The clock is read on one pass in 1024: a few times a millisecond.
    SetPumpEvery(1024);
    SetHasDisplays(true);
}

void CWebShell::RunDueTimers()
{
    const double now = emscripten_get_now();
    for (Timer& t : m_timers) {
        if (t.on && now >= t.due) {
            t.due = now + t.period;
            theRunControl.OnTimer(t.id);
        }
    }
}

void CWebShell::PumpMessages()
{
    RunDueTimers();
    const double now = emscripten_get_now();
    if (now - m_lastyield < kSliceMs) return;
    tarno_js_yield();
    m_lastyield = emscripten_get_now();
    RunDueTimers();
}

void CWebShell::WaitForMessages()
{
    // The stats timer ticks through a pause too; a sleep waits for the
    // delay timer alone, or for a command.
    const Timer& delay = m_timers[0];
    double wait = -1;
    if (delay.on) {
        const double now = emscripten_get_now();
        wait = delay.due > now ? delay.due - now : 0;
    }
    tarno_js_wait(wait);
    m_lastyield = emscripten_get_now();
    RunDueTimers();
}

void CWebShell::RunHeld() { tarno_js_notify("held", ""); }

void CWebShell::SetTimer(int id, int periodMs)
{
    const int i = TimerIndex(id);
    if (i < 0) return;
    Timer& t = m_timers[i];
    t.id = id;
    t.on = true;
    t.period = periodMs > 0 ? periodMs : 0;
    t.due = emscripten_get_now() + t.period;
}

void CWebShell::KillTimer(int id)
{
    const int i = TimerIndex(id);
    if (i >= 0) m_timers[i].on = false;
}

void CWebShell::MessageBox(const std::string& text) { tarno_js_notify("message", text.c_str()); }

void CWebShell::EnableSourceButtons(bool enable)
{
    m_buttons = enable;
    tarno_js_notify("buttons", enable ? "1" : "0");
}

void CWebShell::ResetDisplays(int /*numsources*/)
{
    // A new run: the log starts afresh with it, as the desktop's does.
    theEventRecorder.Clear();
    ResetPictures();
    m_reset = true;
}

void CWebShell::RepaintDisplay(Display /*display*/, bool /*erase*/)
{
    // The page asks for a frame when it can show one; nothing to push.
}
