#pragma once
// Where the tests find tarno-cli and the examples. Every test program is
// compiled with this header included first; the paths themselves, which
// differ from one clone to another, are compiled into testpaths.cpp alone,
// so that a fresh clone's build finds every test file in the compiler cache.
// TARNO_CLI and TARNO_EXAMPLES are therefore strings made at run time, not
// literals: join them with + rather than by writing literals next to them.
const char* TarnoCliPath();
const char* TarnoExamplesPath();
#define TARNO_CLI TarnoCliPath()
#define TARNO_EXAMPLES TarnoExamplesPath()
