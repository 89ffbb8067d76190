#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

// A fresh folder under /tmp named after prefix ("fuzz-scenario"), for the
// files a fuzz target names; the run cannot go on without one.
inline std::string MakeSandbox(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    const char* made = ::mkdtemp(tmpl.data());
    if (!made) std::abort();
    return std::string(made);
}

// A refusal is one line of readable text, not empty and not endless: else
// the target stops there.
inline void ExpectOneCleanLine(const std::string& message)
{
    if (message.empty() || message.size() > 4096) __builtin_trap();
    for (unsigned char c : message)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
}
