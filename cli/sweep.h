#pragma once
// tarno-cli sweep and summarize: experiments over worker processes.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Experiment;
class RawOutput;

class ExperimentCommands {
public:
    // Adds the two subcommands to the application.
    explicit ExperimentCommands(CLI::App& app);
    bool Chosen() const { return *m_sweep || *m_summarize; }
    // Runs the chosen one; the exit status.
    int Run();

private:
    int Sweep();
    int Summarize();
    // The experiment file, once the command line has passed its checks (a
    // refusal in error, else none); nothing when either refuses, said.
    std::optional<Experiment> ReadExperiment(std::string error);
    // Runs the tasks into the raw file, counting the refused; false when the
    // sweep stops there (said). status: 1 when a worker did not end cleanly.
    bool RunTasks(const Experiment& experiment, const std::vector<uint64_t>& todo, RawOutput& raw, uint64_t& refused,
                  int& status);

    CLI::App* m_sweep = nullptr;
    CLI::App* m_summarize = nullptr;
    std::string m_experiment, m_out, m_summary;
    std::vector<std::string> m_ranges;
    std::vector<std::string> m_raw;
    std::vector<uint64_t> m_tasks;
    int m_jobs = 0;
    bool m_count = false;
    bool m_resume = false;
};
