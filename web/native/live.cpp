// The entry of a live run. Asyncify unwinds and rewinds the stack from the
// shell's sleeps up to here, so nothing on the way may need the exception
// machinery (its calls go through JavaScript, which cannot be unwound): this
// file and the run loop's are built without it.
#include <emscripten.h>

#include "core/runcontrol.h"
#include "webshell.h"

extern "C" {

// What the Start, Step and Run Until commands do when no run loop is on
// the stack; returns once the loop has. kind: 0 start, 1 step, 2 run until ms.
EMSCRIPTEN_KEEPALIVE void tarno_live(int kind, double ms)
{
    theWebShell.SetInLoop(true);
    if (kind == 1)
        theRunControl.OnStep();
    else if (kind == 2)
        theRunControl.RunUntil(ms);
    else
        theRunControl.OnStart();
    theWebShell.SetInLoop(false);
}
}
