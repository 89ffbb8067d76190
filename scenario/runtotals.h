#pragma once
// The totals of a run, as the stats line of `tarno-cli run` and the raw line
// of an experiment's task both write them.
#include <cstdint>
#include <nlohmann/json.hpp>

struct RunTotals {
    double time = 0, attempted = 0, attemptedbytes = 0, sent = 0, sentbytes = 0, maxpackets = 0, maxbytes = 0;
    int64_t allocated = 0;
};

// The totals of the run theSim has just made.
RunTotals CaptureRunTotals();

// Appends "time" to "allocated", in the order of the stats line.
void PutRunTotals(nlohmann::ordered_json& line, const RunTotals& totals);
