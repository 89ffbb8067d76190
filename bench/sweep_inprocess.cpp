// Runs every task of an experiment in this one process, one after the other,
// and reports the time: the simulation's own share of a sweep, against which
// bench/sweep.sh measures what the worker processes add.
#include <chrono>
#include <cstdio>
#include <string>

#include "scenario/experiment.h"
#include "scenario/task.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarno-sweep-inprocess EXPERIMENT.json\n");
        return 2;
    }
    std::string error;
    auto x = ReadExperimentFile(argv[1], error);
    if (!x) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t t = 0; t < x->tasks; ++t) bytes += RunTask(*x, t).text.size();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu tasks in process: %.3f s (%.3f ms a task, %zu bytes of lines)\n",
                static_cast<unsigned long long>(x->tasks), s, 1000 * s / static_cast<double>(x->tasks), bytes);
    return 0;
}
