#pragma once
// The shell of a run in the page's worker. The worker cannot hold a run
// loop (its event loop must go on to hear the page), so the run session is
// driven in batches from it (tarno_advance); the shell's timers are the
// worker's, and what a message box or a held run has to say goes to the page.
#include <string>

#include "core/shell.h"

class CWebShell : public CShell {
public:
    CWebShell() { SetHasDisplays(true); }

    void RunHeld() override;
    void SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    void MessageBox(const std::string& text) override;
    void MessageBoxWithAdvice(const std::string& text, const std::string& advice) override
    {
        MessageBox(text + "\n" + advice);
    }
    void EnableSourceButtons(bool enable) override;
    void ResetDisplays(int numsources) override;
    bool IsDisplayVisible(Display display) override { return m_visible[display]; }
    bool UseBuiltIn() override { return m_builtin; }

    void SetUseBuiltIn(bool on) { m_builtin = on; }
    void SetVisible(Display display, bool visible) { m_visible[display] = visible; }
    bool SourceButtonsEnabled() const { return m_buttons; }
    // A new run began since the page last asked (its log and displays start afresh).
    bool TakeReset()
    {
        const bool r = m_reset;
        m_reset = false;
        return r;
    }

private:
    bool m_visible[3] = {true, true, true};
    bool m_builtin = false;
    bool m_buttons = true;
    bool m_reset = false;
};

extern CWebShell theWebShell;
