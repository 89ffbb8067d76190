// Any bytes as a scenario file: either a scenario or one message, never a
// crash; an accepted scenario must also build and run briefly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario/headlessshell.h"
#include "scenario/scenario.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/simulation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto sc = ParseScenario(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!sc) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    // Round trip: what is written reads back the same.
    std::string again;
    auto back = ParseScenario(ScenarioToJson(*sc), again);
    if (!back || ScenarioToJson(*back) != ScenarioToJson(*sc)) __builtin_trap();

    size_t total = 0;
    for (const auto& e : sc->sources) total += static_cast<size_t>(e.count);
    if (total > 200) return 0;  // building thousands of sources only slows the fuzzer
    CHeadlessShell shell;
    shell.SetQuiet(true);
    shell.SetUseBuiltIn(sc->useBuiltin);
    theRunControl.SetShell(&shell);
    theEventQueue.SetKeepHistory(false);
    ApplyScenario(*sc);
    theRunControl.SetStopTime(2000);  // a short run is enough to reach every protocol
    theRunControl.OnStart();
    theSim.RemoveAllSources();
    theRunControl.SetShell(nullptr);
    return 0;
}
