#pragma once
// The worker processes of a sweep. Each is forked with the experiment and
// the list of tasks in its memory, takes the next task from a counter all
// of them share (no round trip to the parent between tasks, so no worker
// waits while another still holds work), runs it and sends its raw line back
// through a pipe of its own. The parent hands the lines on in task order.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scenario/experiment.h"
#include "scenario/sweepprogress.h"
#include "scenario/task.h"

// The machine's cores this process may use.
int Cores();

class WorkerPool {
public:
    // Each line, in the order of the tasks given to Run.
    using Deliver = std::function<void(uint64_t task, TaskLine&& line)>;
    // After every batch of lines handed on, and at least once a second:
    // how many have been, the run times of the tasks finished and the ages
    // of those under way. A text that is not empty stops the run, with it
    // as the reason.
    using Tick = std::function<std::string(const SweepProgressState& state)>;

    ~WorkerPool();

    // Runs the tasks on jobs workers. Empty when every line came back; else
    // why not (a stop signal, a worker that died), every worker then gone.
    // After a first interrupt no task starts: those under way finish and
    // are handed on, then the run stops; a stop at once stops it there.
    std::string Run(const Experiment& experiment, const std::vector<uint64_t>& tasks, int jobs,
                    const Deliver& deliver, const Tick& tick);
    // After a Run that came back empty: whether every worker ended cleanly.
    bool EndedCleanly() const { return m_clean; }

private:
    struct Shared;
    struct Worker {
        pid_t pid = -1;
        int from = -1;       // its results
        std::string buffer;  // bytes read, not yet a whole result
    };

    bool Start(const Experiment& experiment, const std::vector<uint64_t>& tasks, int jobs, std::string& error);
    std::string Collect(const std::vector<uint64_t>& tasks, const Deliver& deliver, const Tick& tick);
    std::string Read(size_t w, size_t written, SweepProgressState& state);
    size_t Drain(size_t written);
    std::string Ended(size_t w, const std::vector<uint64_t>& tasks);
    void Release(size_t written);
    void Finish();
    void Kill();
    std::string RunHere(const Experiment& experiment, const std::vector<uint64_t>& tasks, const Deliver& deliver,
                        const Tick& tick);

    Shared* m_shared = nullptr;
    size_t m_sharedBytes = 0;
    size_t m_window = 0;
    std::vector<Worker> m_workers;
    std::vector<TaskLine> m_ring;  // results ahead of the next to hand on
    std::vector<bool> m_filled;
    bool m_clean = true;
};
