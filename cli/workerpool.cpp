#include "workerpool.h"

#ifndef __EMSCRIPTEN__
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli/options.h"
#include "cli/outputfile.h"
#include "cli/stopsignals.h"
#include "scenario/rawfile.h"

namespace {

// What an interrupted sweep keeps, and the answer to a first interrupt.
const char* const kKeptNote = "complete lines are kept (continue with --resume)";

std::string StoppingLine(size_t underway)
{
    return "stopping: the " + std::to_string(underway) +
           " tasks under way finish and are kept (interrupt again to stop at once)";
}

}  // namespace

#ifndef __EMSCRIPTEN__

// What the workers and the parent share: the counter the workers take tasks
// from, and how far they may run ahead of the lines handed on (results
// beyond the window would pile up behind one slow task).
struct WorkerPool::Shared {
    std::atomic<uint64_t> next{0};      // the next position in the task list to take
    std::atomic<uint32_t> released{0};  // positions below this may be taken (a futex word)
    std::atomic<uint32_t> sleepers{0};  // workers waiting for it to grow
    std::atomic<uint32_t> draining{0};  // a worker waiting for a position gives up
    uint32_t unused = 0;
    // After it, per worker: the task it runs.
    struct Slot {
        std::atomic<int64_t> started{0};  // when, in steady-clock nanoseconds (set first)
        std::atomic<uint64_t> running{0};  // its position + 1, 0 between tasks
    };
    Slot& Worker(size_t worker)
    {
        return reinterpret_cast<Slot*>(reinterpret_cast<char*>(this) + sizeof(Shared))[worker];
    }
    std::atomic<uint64_t>& Running(size_t worker) { return Worker(worker).running; }
};

namespace {

// A result as a worker sends it: this, then the line's bytes.
struct Header {
    uint64_t position;
    uint32_t length;
    uint32_t refused;
    int64_t nanoseconds;  // the task's run time
};

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long Futex(std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain 32-bit word");
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0);
}

}  // namespace

int Cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// A worker's life: tasks from the shared counter, lines to the parent.
[[noreturn]] void WorkerMain(const Experiment& x, const std::vector<uint64_t>& tasks, std::atomic<uint64_t>& next,
                             std::atomic<uint32_t>& released, std::atomic<uint32_t>& sleepers,
                             const std::atomic<uint32_t>& draining, std::atomic<int64_t>& started,
                             std::atomic<uint64_t>& running, int out)
{
    std::string message;
    for (;;) {
        const uint64_t pos = next.fetch_add(1);
        if (pos >= tasks.size()) _exit(0);
        for (uint32_t seen; pos >= (seen = released.load());) {
            // Not released before the stop: the parent does not wait for it.
            if (draining.load()) _exit(0);
            sleepers.fetch_add(1);
            const timespec tenth{0, 100 * 1000 * 1000};
            Futex(released, FUTEX_WAIT, seen, &tenth);
            sleepers.fetch_sub(1);
        }
        const int64_t start = Now();
        started.store(start);
        running.store(pos + 1);
        TaskLine line;
        try {
            line = RunTask(x, tasks[pos]);
        } catch (...) {
            _exit(3);
        }
        const Header h{pos, static_cast<uint32_t>(line.text.size()), line.refused ? 1u : 0u, Now() - start};
        message.assign(reinterpret_cast<const char*>(&h), sizeof h);
        message += line.text;
        int err = 0;
        WriteToFd(out, message.data(), message.size(), err);
        if (err != 0) _exit(4);
        running.store(0);
    }
}

}  // namespace

WorkerPool::~WorkerPool()
{
    Kill();
    if (m_shared) ::munmap(m_shared, m_sharedBytes);
}

bool WorkerPool::Start(const Experiment& x, const std::vector<uint64_t>& tasks, int jobs, std::string& error)
{
    static_assert(sizeof(Shared) % alignof(Shared::Slot) == 0, "the slots follow it aligned");
    m_sharedBytes = sizeof(Shared) + sizeof(Shared::Slot) * static_cast<size_t>(jobs);
    void* mem = ::mmap(nullptr, m_sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        error = "cannot share memory with the workers";
        return false;
    }
    m_shared = new (mem) Shared;
    for (int i = 0; i < jobs; ++i) new (&m_shared->Worker(static_cast<size_t>(i))) Shared::Slot;
    // Enough lines ahead that a slow task rarely stops the others, few
    // enough that their lines stay small in memory.
    m_window = std::min<size_t>(64 * static_cast<size_t>(jobs) + 64, tasks.size());
    m_ring.assign(m_window, TaskLine());
    m_filled.assign(m_window, false);
    m_shared->released.store(static_cast<uint32_t>(m_window));
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < jobs; ++i) {
        int p[2];
        if (::pipe(p) != 0) {
            error = "cannot create a pipe to a worker";
            return false;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(p[0]);
            ::close(p[1]);
            error = "cannot start a worker process";
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) _exit(5);
            ::signal(SIGINT, SIG_IGN);  // the terminal's ^C reaches the whole group; the parent decides
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            for (const Worker& w : m_workers) ::close(w.from);  // so that each pipe ends with its worker
            ::close(p[0]);
            Shared::Slot& slot = m_shared->Worker(static_cast<size_t>(i));
            WorkerMain(x, tasks, m_shared->next, m_shared->released, m_shared->sleepers, m_shared->draining,
                       slot.started, slot.running, p[1]);
        }
        ::close(p[1]);
        Worker w;
        w.pid = pid;
        w.from = p[0];
        m_workers.push_back(std::move(w));
    }
    return true;
}

void WorkerPool::Kill()
{
    for (Worker& w : m_workers) {
        if (w.from >= 0) ::close(w.from);
        if (w.pid > 0) {
            ::kill(w.pid, SIGKILL);
            ::waitpid(w.pid, nullptr, 0);
        }
    }
    m_workers.clear();
}

// Lets the workers take positions up to the window past the next line.
void WorkerPool::Release(size_t written)
{
    const uint32_t limit = static_cast<uint32_t>(written + m_window);
    if (limit <= m_shared->released.load()) return;
    m_shared->released.store(limit);
    if (m_shared->sleepers.load() > 0) Futex(m_shared->released, FUTEX_WAKE, INT_MAX, nullptr);
}

// How worker w ended, when its pipe has: empty when it ran out of tasks.
std::string WorkerPool::Ended(size_t w, const std::vector<uint64_t>& tasks)
{
    Worker& k = m_workers[w];
    int status = 0;
    std::string how = "ended";
    const bool reaped = ::waitpid(k.pid, &status, 0) == k.pid;
    k.pid = -1;
    ::close(k.from);
    k.from = -1;
    if (reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0 && k.buffer.empty()) return std::string();
    if (reaped && WIFSIGNALED(status))
        how = "was killed by signal " + std::to_string(WTERMSIG(status));
    else if (reaped && WIFEXITED(status))
        how = "exited with status " + std::to_string(WEXITSTATUS(status));
    const uint64_t pos = m_shared->Running(w).load();
    if (pos == 0 || pos > tasks.size()) return "a worker process " + how;
    return "the worker process running task " + std::to_string(tasks[pos - 1]) + " " + how;
}

// Reads what worker w has sent; empty, or why its results cannot be used.
std::string WorkerPool::Read(size_t w, size_t written, SweepProgressState& state)
{
    Worker& k = m_workers[w];
    char chunk[64 * 1024];
    const ssize_t n = ::read(k.from, chunk, sizeof chunk);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? std::string() : "reading from a worker failed";
    if (n == 0) return "\n";  // the pipe has ended
    k.buffer.append(chunk, static_cast<size_t>(n));
    size_t at = 0;
    while (k.buffer.size() - at >= sizeof(Header)) {
        Header h;
        std::memcpy(&h, k.buffer.data() + at, sizeof h);
        if (h.position < written || h.position >= written + m_window || m_filled[h.position % m_window] ||
            h.length > kMaxRawLineBytes)
            return "a worker process sent what is not a result";
        if (k.buffer.size() - at - sizeof h < h.length) break;
        TaskLine& slot = m_ring[h.position % m_window];
        slot.text.assign(k.buffer, at + sizeof h, h.length);
        slot.refused = h.refused != 0;
        m_filled[h.position % m_window] = true;
        state.finished += 1;
        state.finishedSeconds += static_cast<double>(h.nanoseconds) * 1e-9;
        at += sizeof h + h.length;
    }
    k.buffer.erase(0, at);
    return std::string();
}

// After a first interrupt: no position is taken from now on, nor released,
// so the positions taken below the released limit are the tasks under way
// or finished, all run to their end. Returns that limit.
size_t WorkerPool::Drain(size_t written)
{
    m_shared->draining.store(1);
    const uint64_t taken = m_shared->next.exchange(~uint64_t{0} / 2);
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(taken, m_shared->released.load()));
    size_t underway = 0;
    for (size_t p = written; p < limit; ++p) underway += m_filled[p % m_window] ? 0 : 1;
    Say(StoppingLine(underway));
    return std::max(limit, written);
}

std::string WorkerPool::Collect(const std::vector<uint64_t>& tasks, const Deliver& deliver, const Tick& tick)
{
    const std::string interrupted = std::string("interrupted; ") + kKeptNote;
    size_t written = 0;
    bool draining = false;
    size_t limit = tasks.size();  // while draining: the positions still to hand on
    SweepProgressState state;
    state.workers = static_cast<int>(m_workers.size());
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    while (written < tasks.size()) {
        if (StopNowRequested()) return interrupted;
        if (StopRequested() && !draining) {
            draining = true;
            limit = Drain(written);
        }
        if (draining && written >= limit) return interrupted;
        fds.clear();
        which.clear();
        for (size_t w = 0; w < m_workers.size(); ++w) {
            if (m_workers[w].from < 0) continue;
            fds.push_back({m_workers[w].from, POLLIN, 0});
            which.push_back(w);
        }
        if (fds.empty()) return "the worker processes ended before every task was run";
        const int ready = ::poll(fds.data(), fds.size(), 1000);
        if (ready < 0 && errno != EINTR) return "waiting for the workers failed";
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::string failure = Read(which[i], written, state);
            if (failure == "\n") failure = Ended(which[i], tasks);
            if (!failure.empty()) return failure;
        }
        const size_t before = written;
        while (written < tasks.size() && m_filled[written % m_window]) {
            m_filled[written % m_window] = false;
            deliver(tasks[written], std::move(m_ring[written % m_window]));
            m_ring[written % m_window] = TaskLine();
            ++written;
        }
        if (written != before && !draining) Release(written);
        state.written = written;
        state.underway.clear();
        const int64_t now = Now();
        for (size_t w = 0; w < m_workers.size(); ++w)
            if (m_shared->Running(w).load() != 0)
                state.underway.push_back(
                    static_cast<double>(std::max<int64_t>(0, now - m_shared->Worker(w).started.load())) * 1e-9);
        std::string stop = tick(state);
        if (!stop.empty()) return stop;
    }
    return std::string();
}

// Every task has its line: the workers end by themselves.
void WorkerPool::Finish()
{
    for (Worker& w : m_workers) {
        if (w.from >= 0) ::close(w.from);
        w.from = -1;
        int status = 0;
        if (w.pid > 0 && !(::waitpid(w.pid, &status, 0) == w.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0))
            m_clean = false;
        w.pid = -1;
    }
    m_workers.clear();
}

std::string WorkerPool::Run(const Experiment& x, const std::vector<uint64_t>& tasks, int jobs, const Deliver& deliver,
                            const Tick& tick)
{
    m_clean = true;
    if (tasks.empty()) return std::string();
    std::string failure;
    if (!Start(x, tasks, jobs, failure)) {
        Kill();
        return failure;
    }
    failure = Collect(tasks, deliver, tick);
    if (failure.empty())
        Finish();
    else
        Kill();
    return failure;
}

#else
// A WebAssembly build has no processes to fork: its tasks run in this one.
int Cores() { return 1; }

WorkerPool::~WorkerPool() = default;

std::string WorkerPool::Run(const Experiment& x, const std::vector<uint64_t>& tasks, int, const Deliver& deliver,
                            const Tick& tick)
{
    m_clean = true;
    return RunHere(x, tasks, deliver, tick);
}
#endif

std::string WorkerPool::RunHere(const Experiment& x, const std::vector<uint64_t>& tasks, const Deliver& deliver,
                                const Tick& tick)
{
    SweepProgressState state;
    state.total = tasks.size();
    state.workers = 1;
    // A task cannot be stopped midway here: a first interrupt is answered
    // at once where it is heard, and the task under way finishes first.
    static const std::string stopping = StoppingLine(1);
    SetStopNote(kKeptNote, stopping.c_str());
    for (const uint64_t t : tasks) {
        if (StopRequested()) return std::string("interrupted; ") + kKeptNote;
        const auto started = std::chrono::steady_clock::now();
        TaskLine line = RunTask(x, t);
        state.finished += 1;
        state.finishedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        deliver(t, std::move(line));
        state.written += 1;
        std::string stop = tick(state);
        if (!stop.empty()) return stop;
    }
    return std::string();
}
