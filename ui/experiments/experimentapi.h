#pragma once
// The experiment file's reading, checking and summary, shared with tarno-cli.
#include "scenario/experiment.h"
