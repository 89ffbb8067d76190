#pragma once
// How tarno-cli ends on SIGINT, SIGTERM or SIGHUP: no temporary file it
// made outlives it. While a sweep's tasks run, the signal only asks the
// sweep to stop, and it ends itself, keeping its complete lines: a first
// interrupt lets the tasks under way finish, a second one or a termination
// stops at once. At any other moment the temporaries are removed at once,
// one line says so, and the process ends with status 1.
#include <string>

void InstallStopSignals();
// Whether a stop signal has come.
bool StopRequested();
// Whether it asks to stop at once: a second interrupt, or a termination.
bool StopNowRequested();
// While deferred, a signal only sets StopRequested.
void DeferStop(bool deferred);
// The work an interrupt asked to wind up is all done: a first interrupt has
// nothing left to stop, and is forgotten. A termination or a second
// interrupt still stops.
void ForgetInterrupt();
// What the line of an immediate stop says after "interrupted; ", for the
// step under way ("no summary written"), and, where a first interrupt is
// heard apart from the step (the Node build), the line it is answered with
// while deferred. The texts must outlive the step.
void SetStopNote(const char* note, const char* stopping = nullptr);

// A file to remove when a stop signal ends the process. Release (or the
// end of the object) forgets the name without removing the file. A path too
// long to hold is not held: creating it fails anyway.
class HeldTemporary {
public:
    HeldTemporary() = default;
    ~HeldTemporary() { Release(); }
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;

    void Hold(const std::string& path);
    void Release();

private:
    int m_slot = -1;
};
