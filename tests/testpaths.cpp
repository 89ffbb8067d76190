/*
 * Returns the build's path macros as strings valid throughout the run.
 */
#include "testpaths.h"

const char* TarnoCliPath() { return TARNO_CLI_PATH; }
const char* TarnoExamplesPath() { return TARNO_EXAMPLES_PATH; }
