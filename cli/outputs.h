#pragma once
#include <string>
#include <vector>

#include "core/filecloser.h"

// The files one invocation of tarno-cli names, checked together before any
// of them is written.
struct NamedFile {
    std::string what;  // how a message names it: "--stats", "the scenario"
    std::string path;
};

// Empty when the files are all different; else one line naming the first two
// that are the same file however they are named: through links, symbolic
// links, "./" and "dir/../", or as outputs not yet created whose directory
// and name are the same. Character devices (/dev/null, a terminal) keep
// nothing, so they may be named more than once.
std::string FindSameFile(const std::vector<NamedFile>& files);

// Opens every path for writing, truncated, but truncates none until all are
// open: when one cannot be opened, error is one line naming it and the
// others are as they were (a file created by this call is removed again).
bool OpenOutputs(const std::vector<NamedFile>& outputs, std::vector<File>& files, std::string& error);
