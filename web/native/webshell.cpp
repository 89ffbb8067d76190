#include "webshell.h"

#include <emscripten.h>

#include "eventrecorder.h"
#include "picture.h"

// The worker's side of these (worker.ts): its timers, and a note to the page.
EM_JS(void, tarno_js_set_timer, (int id, int ms), { Module['tarnoSetTimer'](id, ms); });
EM_JS(void, tarno_js_kill_timer, (int id), { Module['tarnoKillTimer'](id); });
EM_JS(void, tarno_js_notify, (const char* kind, const char* text),
      { Module['tarnoNotify'](UTF8ToString(kind), UTF8ToString(text)); });

CWebShell theWebShell;

void CWebShell::RunHeld() { tarno_js_notify("held", ""); }

void CWebShell::SetTimer(int id, int periodMs) { tarno_js_set_timer(id, periodMs > 0 ? periodMs : 0); }

void CWebShell::KillTimer(int id) { tarno_js_kill_timer(id); }

void CWebShell::MessageBox(const std::string& text) { tarno_js_notify("message", text.c_str()); }

void CWebShell::EnableSourceButtons(bool enable)
{
    m_buttons = enable;
    tarno_js_notify("buttons", enable ? "1" : "0");
}

void CWebShell::ResetDisplays(int /*numsources*/)
{
    // A new run: the log and the time displays start afresh with it, as the
    // desktop's do.
    theEventRecorder.Clear();
    ResetPictures();
    m_reset = true;
}
