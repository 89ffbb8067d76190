#pragma once
// Where the tests find tarno-cli and the examples. Every test program is
// compiled with this header included first; the paths themselves, which
// differ from one clone to another, are compiled into testpaths.cpp alone,
// so that a fresh clone's build finds every test file in the compiler cache.
const char* TarnoCliPath();
const char* TarnoExamplesPath();
#define TARNO_CLI TarnoCliPath()
#define TARNO_EXAMPLES TarnoExamplesPath()
