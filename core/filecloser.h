#pragma once
#include <cstdio>
#include <memory>

// A C stream that closes itself: result files are written with stdio, so that
// what reaches the disk is exactly the bytes formatted.
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
