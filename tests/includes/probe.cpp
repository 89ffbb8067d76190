// Built only by the include tests, as a source of the library under test:
// the one include it holds must not be found.
#include TARNO_PROBE_HEADER
