// Any bytes as a scenario file: either a scenario or one message, never a
// crash; an accepted scenario must also build and run briefly. The same
// bytes go through the file rules too: the size cap of the reader, and the
// same-file check of tarno-cli, whose answer is tried against the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/outputs.h"
#include "core/eventqueue.h"
#include "core/runcontrol.h"
#include "core/runsession.h"
#include "core/simulation.h"
#include "sandbox.h"
#include "scenario/headlessshell.h"
#include "scenario/inputfile.h"
#include "scenario/scenario.h"

namespace {

// A folder of its own with a few files and links to name: a, b, a hard
// link h to a, a symbolic link l to a, a dangling link x to n, a folder d
// and a link dl to it.
const std::string& Sandbox()
{
    static const std::string dir = MakeSandbox("fuzz-scenario");
    return dir;
}

void ResetSandbox()
{
    const std::string& d = Sandbox();
    std::system(("rm -rf '" + d + "'/* && cd '" + d +
                 "' && echo a > a && echo b > b && ln a h && ln -s a l && ln -s n x && mkdir d && ln -s d dl")
                    .c_str());
}

// Names of at most 20 of [a-z./] that never climb out of the sandbox.
bool SafeName(const std::string& name)
{
    if (name.empty() || name.size() > 20 || name[0] == '/') return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || c == '.')) return false;
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::string ReadBack(const std::string& path)
{
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The first line's words as output names: when the check finds them all
// different, writing each must leave every other as written.
void SameFileRule(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    std::vector<NamedFile> names;
    size_t start = 0;
    while (start < line.size() && names.size() < 3) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(start, end - start);
        if (!SafeName(word)) return;
        names.push_back({"name" + std::to_string(names.size()), Sandbox() + "/" + word});
        start = end + 1;
    }
    if (names.size() < 2) return;
    ResetSandbox();
    if (!FindSameFile(names).empty()) return;
    std::vector<File> files;
    std::string error;
    if (!OpenOutputs(names, files, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) std::fprintf(files[i].get(), "written as %zu\n", i);
    files.clear();
    for (size_t i = 0; i < names.size(); ++i)
        if (ReadBack(names[i].path) != "written as " + std::to_string(i) + "\n") __builtin_trap();
}

// The bytes as a file read with a cap taken from them: whole when they fit,
// refused in one line when not.
void SizeRule(const std::string& text)
{
    const std::string path = Sandbox() + "/input.json";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const size_t cap = text.empty() ? 0 : static_cast<unsigned char>(text[0]) * 4;
    std::string read, error;
    const bool ok = ReadInputFile(path, cap, read, error);
    if (ok != (text.size() <= cap)) __builtin_trap();
    if (ok && read != text) __builtin_trap();
    if (!ok && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    // The file reader and the text reader agree.
    std::string e1, e2;
    const bool parsed = ParseScenario(text, e1).has_value();
    if (LoadScenarioFile(path, e2).has_value() != parsed) __builtin_trap();
    if (!parsed && e2.find(e1) == std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SameFileRule(text);
    SizeRule(text);

    std::string error;
    auto sc = ParseScenario(text, error);
    if (!sc) {
        if (error.empty()) __builtin_trap();                          // a refusal always says why
        if (error.find('\n') != std::string::npos) __builtin_trap();  // and in one line
        return 0;
    }
    // Round trip: what is written reads back the same.
    std::string again;
    auto back = ParseScenario(ScenarioToJson(*sc), again);
    if (!back || ScenarioToJson(*back) != ScenarioToJson(*sc)) __builtin_trap();

    size_t total = 0;
    for (const auto& e : sc->sources) total += static_cast<size_t>(e.count);
    if (total > static_cast<size_t>(kMaxScenarioSources)) __builtin_trap();
    if (total > 200) return 0;  // building thousands of sources only slows the fuzzer
    CHeadlessShell shell;
    shell.SetQuiet(true);
    shell.SetUseBuiltIn(sc->useBuiltin);
    theRunControl.SetShell(&shell);
    theEventQueue.SetKeepHistory(false);
    ApplyScenario(*sc);
    RunToTime(2000);  // a short run is enough to reach every protocol
    // Every accepted parameter keeps the clock finite.
    if (!std::isfinite(theSim.m_time)) __builtin_trap();
    theSim.RemoveAllSources();
    theRunControl.SetShell(nullptr);
    return 0;
}
