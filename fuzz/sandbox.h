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
