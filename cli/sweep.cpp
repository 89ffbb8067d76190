/*
 * Runs an experiment's tasks on forked worker processes and writes their results as one raw file
 * in task order, or builds a summary from raw files. Sweep settles which tasks are still to do,
 * starts a Pool and then loops: task numbers go to each worker through one pipe, results come back
 * through another and wait in a map for their turn to be written. The signal handlers only set
 * flags, which that loop reads. Status 2 is returned before the work starts, for a bad command
 * line or input; status 1 means a later failure or refused tasks.
 */
#include "sweep.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/progress.h"
#include "scenario/experiment.h"
#include "scenario/inputfile.h"
#include "scenario/summary.h"
#include "scenario/task.h"

namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kCanFork = false;
#else
constexpr bool kCanFork = true;
#endif

// An interrupt (Ctrl-C) lets the tasks under way finish and keeps them; a
// second one, or a termination, stops at once.
volatile sig_atomic_t gInterrupts = 0;
volatile sig_atomic_t gStopNow = 0;
void OnInterrupt(int)
{
    // Stays at 2, the highest value the sweep tells apart, so that repeated interrupts cannot
    // overflow it.
    if (gInterrupts < 2) gInterrupts = gInterrupts + 1;
}
void OnTerminate(int) { gStopNow = 1; }

bool WriteAll(int fd, const char* p, size_t n)
{
    // A write may take only part of the bytes, so the rest is offered again. EINTR is no failure:
    // a signal handler may run in the middle of a write.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads exactly n bytes; false at end of file or on an error.
bool ReadAll(int fd, void* buf, size_t n)
{
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // End of file counts as false even between two records; this is how a worker learns that
        // no more tasks come.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

int Cores()
{
    // The affinity mask counts only the cores this process may run on, which can be fewer than the
    // machine has. If it cannot be read, the cores online are taken, and 1 if that fails too.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// A worker's loop: task numbers in, raw lines out, until the pipe closes.
[[noreturn]] void WorkerMain(const Experiment& x, int in, int out)
{
    uint64_t task;
    while (ReadAll(in, &task, sizeof task)) {
        std::string line;
        try {
            line = RunTaskLine(x, task);
        } catch (...) {
            // Death reports these statuses: 3 for an exception out of the task, 4 for a result
            // that could not be written. _exit leaves alone the exit handlers and stdio buffers
            // copied from the parent.
            _exit(3);
        }
        // A result is the task number, a 32-bit length and the line without its newline, in the
        // machine's own byte order, since both ends are the same program. Sweep reads the fields
        // in this order.
        const uint32_t len = static_cast<uint32_t>(line.size());
        if (!WriteAll(out, reinterpret_cast<const char*>(&task), sizeof task) ||
            !WriteAll(out, reinterpret_cast<const char*>(&len), sizeof len) || !WriteAll(out, line.data(), len))
            _exit(4);
    }
    _exit(0);
}

// The parent's view of one worker. A pid or descriptor goes back to -1 once reaped or closed, so
// that Stop does not touch it again.
struct Worker {
    pid_t pid = -1;
    int to = -1;    // task numbers
    int from = -1;  // results
    // Sent and not yet answered; the first is the one under way.
    std::deque<uint64_t> inflight;
    std::chrono::steady_clock::time_point started{};  // of the one under way
};

class Pool {
public:
    // Also covers an exception thrown in Sweep: no worker outlives the pool.
    ~Pool() { Stop(); }

    // On failure the workers already started stay in m_workers, for Stop to end them.
    bool Start(const Experiment& x, int n, std::string& error)
    {
        // Text still buffered at the fork would be copied into each child.
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < n; ++i) {
            int a[2], b[2];
            if (::pipe(a) != 0) {
                error = "cannot create a pipe to a worker";
                return false;
            }
            if (::pipe(b) != 0) {
                ::close(a[0]);
                ::close(a[1]);
                error = "cannot create a pipe to a worker";
                return false;
            }
            const pid_t parent = ::getpid();
            const pid_t pid = ::fork();
            if (pid < 0) {
                error = "cannot start a worker process";
                for (int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
                return false;
            }
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // If the parent ended between fork and prctl, the death signal would not come any
                // more. A changed parent pid shows that case.
                if (::getppid() != parent) _exit(5);
                ::signal(SIGINT, SIG_IGN);
                ::signal(SIGTERM, SIG_DFL);
                // The other workers' pipes must close when they do.
                for (const Worker& w : m_workers) {
                    ::close(w.to);
                    ::close(w.from);
                }
                ::close(a[1]);
                ::close(b[0]);
                // Does not return, so a child cannot go on with this loop and fork workers of its
                // own.
                WorkerMain(x, a[0], b[1]);
            }
            ::close(a[0]);
            ::close(b[1]);
            Worker w;
            w.pid = pid;
            w.to = a[1];
            w.from = b[0];
            m_workers.push_back(w);
        }
        return true;
    }

    // Kills and reaps every worker still there.
    void Stop()
    {
        // SIGKILL, because a worker may be in the middle of a task and would not look at its pipe.
        // The wait leaves no zombie behind. A second call finds the list empty.
        for (Worker& w : m_workers) {
            if (w.to >= 0) ::close(w.to);
            if (w.from >= 0) ::close(w.from);
            if (w.pid > 0) {
                ::kill(w.pid, SIGKILL);
                ::waitpid(w.pid, nullptr, 0);
            }
        }
        m_workers.clear();
    }

    // Closes the task pipes and waits for every worker to end by itself.
    bool Finish()
    {
        bool ok = true;
        // All task pipes are closed before the first wait, so that the workers end side by side.
        // Each sees end of file in ReadAll and exits with 0.
        for (Worker& w : m_workers) {
            ::close(w.to);
            w.to = -1;
        }
        for (Worker& w : m_workers) {
            int status = 0;
            // A worker killed by a signal fails the test just as one with a nonzero status does;
            // the others are still waited for.
            if (::waitpid(w.pid, &status, 0) == w.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ok = false;
            w.pid = -1;
            ::close(w.from);
            w.from = -1;
        }
        m_workers.clear();
        return ok;
    }

    std::vector<Worker> m_workers;
};

// Reaps a worker whose answer failed and words the reason. It waits until the process has ended.
std::string Death(Worker& w, uint64_t task)
{
    int status = 0;
    std::string how = "ended";
    if (::waitpid(w.pid, &status, 0) == w.pid) {
        if (WIFSIGNALED(status))
            how = "was killed by signal " + std::to_string(WTERMSIG(status));
        else if (WIFEXITED(status))
            how = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    // The pid is reaped and the system may give it to another process, so Stop must not signal it.
    w.pid = -1;
    return "the worker process running task " + std::to_string(task) + " " + how;
}

class Progress {
public:
    explicit Progress(uint64_t total)
        : m_total(total),
          m_tty(::isatty(2) != 0)
    {}

    // From the first second on, even before a task has finished, at most
    // once a second (ten times on a terminal).
    void Update(SweepProgressState s, bool last = false)
    {
        s.total = m_total;
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        const double gap = std::chrono::duration<double>(now - m_shown).count();
        // The last update is shown whatever the time. The others wait for the gap, and for the
        // first second as long as nothing is written.
        if (!last && (gap < (m_tty ? 0.1 : 1.0) || (s.written == 0 && elapsed < 1.0))) return;
        m_shown = now;
        const double left = last ? 0 : EstimateSecondsLeft(s);
        if (m_tty) {
            const int width = 30;
            // Whole steps, rounded down: 5 of 12 tasks give 30 * 5 / 12 = 12 signs. A total of
            // zero shows a full bar instead of dividing by it.
            const int fill = m_total ? static_cast<int>(width * s.written / m_total) : width;
            std::string bar(static_cast<size_t>(fill), '#');
            bar.append(static_cast<size_t>(width - fill), '.');
            const std::string leftText = left < 0 ? "?" : std::to_string(static_cast<long>(left + 0.5)) + "s";
            std::fprintf(stderr, "\r[%s] %llu/%llu tasks  %zu running  elapsed %lds  left %s ", bar.c_str(),
                         static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(m_total),
                         s.underway.size(), static_cast<long>(elapsed), leftText.c_str());
            if (last) std::fputc('\n', stderr);
        } else {
            std::fprintf(stderr, "%s\n", SweepProgressLine(s, elapsed, left).c_str());
        }
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    uint64_t m_total;
    bool m_tty;
    Clock::time_point m_start = Clock::now();
    // An hour back, so that the gap does not hold up the first update.
    Clock::time_point m_shown = Clock::now() - std::chrono::hours(1);
};

// Writes the summary through a file beside it, renamed into place only when whole.
int WriteSummary(const Experiment& x, const std::vector<std::string>& raws, const std::string& path)
{
    // Same directory as the target, because rename cannot cross file systems. The pid keeps two
    // processes from sharing the name.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    std::string error;
    bool ok;
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            Say(QuotedPath(tmp) + ": cannot be opened for writing");
            return 1;
        }
        ok = SummarizeRaw(x, raws, out, error);
        // Pushes out the buffered text, so that a full disk shows in the stream's state while it
        // can still stop the rename.
        out.flush();
        if (ok && !out) {
            ok = false;
            error = QuotedPath(tmp) + ": writing failed";
        }
    }
    // The rename is tried only for a whole summary. On either failure the temporary is removed and
    // an older summary at path stays as it was.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        Say(ok ? QuotedPath(path) + ": cannot be written" : error + "; no summary written");
        return 1;
    }
    return 0;
}

// What an existing raw file holds for --resume.
struct Kept {
    // Indexed by task number, one entry for each task of the experiment.
    std::vector<bool> has;
    uint64_t count = 0;
    uint64_t refused = 0;
    uint64_t last = 0;
    off_t validBytes = 0;  // up to the end of the last complete line
};

bool ReadKept(const Experiment& x, const std::string& path, Kept& k, std::string& error)
{
    std::ifstream in;
    if (!OpenInputStream(path, in, error)) return false;
    k.has.assign(x.tasks, false);
    std::string line, why;
    uint64_t n = 0;
    for (;;) {
        const RawRead r = ReadRawLine(in, line);
        if (r == RawRead::kEnd) break;
        ++n;
        if (r == RawRead::kTorn) break;  // a run cut short: dropped
        const std::string at = QuotedPath(path) + ":" + std::to_string(n) + ": ";
        if (r == RawRead::kTooLong) {
            error = at + "line longer than " + std::to_string(kMaxRawLineBytes) + " bytes";
            return false;
        }
        RawRecord rec;
        const RawCheck c = ParseRawLine(x, line, rec, why);
        if (c != RawCheck::kValid) {
            error = at + (c == RawCheck::kOtherExperiment ? "a line of another experiment (" + why + ")" : why) +
                    "; not resumed";
            return false;
        }
        // Strictly rising, so a repeated task is refused too. The count is tested first because
        // last starts at 0: without it a first line for task 0 would be refused.
        if (k.count && rec.task <= k.last) {
            error = at + "task " + std::to_string(rec.task) + " out of task order; not resumed";
            return false;
        }
        k.has[rec.task] = true;
        k.count += 1;
        k.refused += rec.refused ? 1 : 0;
        k.last = rec.task;
        // The 1 is the newline: lines of 100 and 120 characters give 101 + 121 = 222. A torn last
        // line is not counted, so the ftruncate in Sweep cuts it off.
        k.validBytes += static_cast<off_t>(line.size() + 1);
    }
    // Tells a read error from a plain end of the file. Taken for the end, it would make Sweep cut
    // off lines that are there.
    if (in.bad()) {
        error = QuotedPath(path) + ": cannot be read";
        return false;
    }
    return true;
}

bool ParseRange(const std::string& text, uint64_t& a, uint64_t& b)
{
    const size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) return false;
    const std::string l = text.substr(0, dash), r = text.substr(dash + 1);
    // At most 18 digits stay below 10^18, so stoull cannot overflow. Splitting at the first dash
    // leaves "7-9" as the right side of "3-7-9", which the digit test refuses.
    if (l.size() > 18 || r.size() > 18 || l.find_first_not_of("0123456789") != std::string::npos ||
        r.find_first_not_of("0123456789") != std::string::npos)
        return false;
    a = std::stoull(l);
    b = std::stoull(r);
    return a <= b;
}

}  // namespace

ExperimentCommands::ExperimentCommands(CLI::App& app)
{
    // Both subcommands fill m_experiment and m_summary; a summary is optional for the sweep but
    // required for summarize.
    m_sweep = app.add_subcommand("sweep", "run the tasks of an experiment file on worker processes");
    m_sweep->add_option("EXPERIMENT", m_experiment, "experiment file (JSON)")->required();
    m_sweep->add_option("--out", m_out, "raw results, one JSON line per task in task order");
    m_sweep->add_option("--jobs", m_jobs, "worker processes (default: the number of cores)")
        ->check(CLI::Range(1, 4096));
    m_sweep->add_flag("--resume", m_resume, "keep the complete lines of an existing --out file, run the rest");
    // Checked as written: an unsigned option would take "-1" as 2^64 - 1.
    const CLI::Validator taskNumber(
        [](std::string& text) {
            // An empty string accepts the value; other text is the error shown.
            return text.find('-') == std::string::npos ? std::string() : "a task number is a whole number, not " + text;
        },
        "K");
    m_sweep->add_option("--task", m_tasks, "run only this task (repeatable)")->take_all()->check(taskNumber);
    m_sweep->add_option("--tasks", m_ranges, "run only tasks A to B (inclusive), written A-B (repeatable)")->take_all();
    m_sweep->add_option("--summary", m_summary, "write the summary CSV at the end");
    m_sweep->add_flag("--count", m_count, "print the number of tasks and exit");

    m_summarize = app.add_subcommand("summarize", "summarize the raw files of an experiment");
    m_summarize->add_option("EXPERIMENT", m_experiment, "experiment file (JSON)")->required();
    m_summarize->add_option("RAW", m_raw, "raw files (JSON Lines), in any order")->required();
    m_summarize->add_option("--summary", m_summary, "summary CSV to write")->required();
}

int ExperimentCommands::Run()
{
    try {
        // A parsed subcommand converts to true.
        return *m_sweep ? Sweep() : Summarize();
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught ahead of std::exception, its base class, which would otherwise take
        // it.
        Say("out of memory");
    } catch (const std::exception& e) {
        Say(QuoteForMessage(e.what(), 300));
    }
    return 1;
}

namespace {

// The files of one invocation, inputs first; an inline scenario has no file.
std::vector<NamedFile> Files(const std::string& experiment, const Experiment& x, std::initializer_list<NamedFile> more)
{
    std::vector<NamedFile> files{{"the experiment", experiment}};
    if (!x.scenarioPath.empty()) files.push_back({"the scenario", x.scenarioPath});
    for (const NamedFile& f : more)
        if (!f.path.empty()) files.push_back(f);
    return files;
}

}  // namespace

std::optional<Experiment> ExperimentCommands::ReadExperiment(std::string error)
{
    // A caller passes on an error it has already found, which is then only told; with an empty one
    // the file is read. Either way an empty result means the message is out.
    if (error.empty()) {
        auto x = ReadExperimentFile(m_experiment, error);
        if (x) return x;
    }
    Say(error);
    return std::nullopt;
}

int ExperimentCommands::Summarize()
{
    std::string error = FindEmptyPath(*m_summarize, {{"EXPERIMENT", &m_experiment}, {"--summary", &m_summary}});
    // Stops at the first error, so that one found by FindEmptyPath is not replaced.
    for (size_t i = 0; error.empty() && i < m_raw.size(); ++i)
        if (m_raw[i].empty()) error = "RAW: an empty path names no file";
    auto x = ReadExperiment(error);
    if (!x) return 2;
    // A raw file named twice is a slip of the command line, told as such
    // before its lines would all count as duplicates.
    std::vector<NamedFile> files = Files(m_experiment, *x, {});
    for (const std::string& r : m_raw) files.push_back({"a raw file", r});
    files.push_back({"--summary", m_summary});
    const std::string same = FindSameFile(files);
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    return WriteSummary(*x, m_raw, m_summary);
}

int ExperimentCommands::Sweep()
{
    std::string error =
        FindEmptyPath(*m_sweep, {{"EXPERIMENT", &m_experiment}, {"--out", &m_out}, {"--summary", &m_summary}});
    auto xo = ReadExperiment(error);
    if (!xo) return 2;
    const Experiment& x = *xo;
    // Needs only the experiment, so it comes before --out is asked for.
    if (m_count) {
        std::printf("%llu\n", static_cast<unsigned long long>(x.tasks));
        return 0;
    }
    if (m_out.empty()) {
        Say("sweep: --out RAW.jsonl is required (or --count)");
        return 2;
    }
    // The selection.
    std::vector<bool> chosen;
    // Without a selection chosen stays empty, so it may be indexed only when partial is true.
    const bool partial = !m_tasks.empty() || !m_ranges.empty();
    if (partial) {
        chosen.assign(x.tasks, false);
        for (uint64_t t : m_tasks) {
            if (t >= x.tasks) {
                Say("--task " + std::to_string(t) + ": the experiment has tasks 0 to " + std::to_string(x.tasks - 1));
                return 2;
            }
            chosen[t] = true;
        }
        for (const std::string& range : m_ranges) {
            uint64_t a = 0, b = 0;
            if (!ParseRange(range, a, b)) {
                Say("--tasks " + QuoteForMessage(range, 60) + ": must be A-B with whole numbers A <= B");
                return 2;
            }
            // Testing b is enough, as ParseRange guarantees a <= b. It also keeps the loop below
            // inside chosen.
            if (b >= x.tasks) {
                Say("--tasks " + QuoteForMessage(range, 60) + ": the experiment has tasks 0 to " +
                    std::to_string(x.tasks - 1));
                return 2;
            }
            // Ranges and single tasks may overlap; a task marked twice still runs once.
            for (uint64_t t = a; t <= b; ++t) chosen[t] = true;
        }
    }
    const std::string same = FindSameFile(Files(m_experiment, x, {{"--out", m_out}, {"--summary", m_summary}}));
    if (!same.empty()) {
        Say(same);
        return 2;
    }
    struct stat st;
    const bool exists = ::stat(m_out.c_str(), &st) == 0;
    if (exists && !m_resume) {
        Say(QuotedPath(m_out) + ": exists; --resume continues it, or remove it first");
        return 2;
    }
    Kept kept;
    kept.has.assign(x.tasks, false);
    if (exists && !ReadKept(x, m_out, kept, error)) {
        Say(error);
        return 2;
    }
    std::vector<uint64_t> todo;
    for (uint64_t t = 0; t < x.tasks; ++t)
        if ((!partial || chosen[t]) && !kept.has[t]) todo.push_back(t);
    chosen = std::vector<bool>();

    // Kept lines all before the new ones: append. Else the whole file is
    // written anew beside it and renamed over it when complete.
    const bool merge = kept.count > 0 && !todo.empty() && todo.front() < kept.last;
    const std::string target = merge ? m_out + ".resume-" + std::to_string(::getpid()) : m_out;
    int fd;
    if (exists && !merge) {
        fd = ::open(m_out.c_str(), O_WRONLY | O_CLOEXEC);
        // Drops a torn last line and moves to the end: without O_APPEND the first write would go
        // to offset 0.
        if (fd >= 0 && (::ftruncate(fd, kept.validBytes) != 0 || ::lseek(fd, 0, SEEK_END) < 0)) {
            ::close(fd);
            fd = -1;
        }
    } else {
        // O_EXCL fails if the file has appeared since the stat above, rather than writing into it.
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        Say(QuotedPath(target) + ": cannot be opened for writing");
        return 1;
    }
    std::ifstream old;
    if (merge) old.open(m_out, std::ios::binary);
    uint64_t oldLeft = merge ? kept.count : 0;
    std::string oldLine;
    bool writeFailed = false;
    auto writeLine = [&](const std::string& line) {
        std::string l = line;
        l += '\n';
        // After a failed write nothing more is written, so no line can land behind one cut short.
        // The failure is told once the loop is over.
        if (!writeFailed && !WriteAll(fd, l.data(), l.size())) writeFailed = true;
    };
    // Copies the kept lines before task t (all of them for t past the end).
    auto copyKeptBefore = [&](uint64_t t) {
        RawRecord rec;
        std::string why;
        while (oldLeft > 0) {
            // The position is kept because a line must be read to learn its task. If that task is
            // not before t, the stream goes back and the line is read again on a later call.
            const std::streampos at = old.tellg();
            if (ReadRawLine(old, oldLine) != RawRead::kLine) {
                oldLeft = 0;
                break;
            }
            ParseRawLine(x, oldLine, rec, why);
            if (rec.task >= t) {
                // Reading the last line may have set the end-of-file state, which is cleared
                // before seeking.
                old.clear();
                old.seekg(at);
                break;
            }
            writeLine(oldLine);
            --oldLeft;
        }
    };

    // The flags stay zero, without SA_RESTART. Ignoring SIGPIPE below turns a write to a dead
    // worker into an error instead of ending this process.
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnInterrupt;
    ::sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = OnTerminate;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // A WebAssembly build has no processes to fork: its tasks run in this one.
    const int jobs = kCanFork ? static_cast<int>(std::min<uint64_t>(m_jobs > 0 ? m_jobs : Cores(), todo.size())) : 0;
    Pool pool;
    // Comes after the signal setup because workers inherit the ignored SIGPIPE. With nothing to do
    // jobs is 0 and no worker starts.
    if (jobs > 0 && !pool.Start(x, jobs, error)) {
        pool.Stop();
        ::close(fd);
        if (merge) std::remove(target.c_str());
        Say(error);
        return 1;
    }
    // Results waiting for their turn, by position in todo; at most `window`
    // positions ahead of the next one to write.
    const size_t window = static_cast<size_t>(jobs) * 4 + 8;
    // Ordered by position, so begin() is the earliest result. The flag marks a refused task.
    std::map<size_t, std::pair<bool, std::string>> ready;
    size_t next = 0, written = 0;
    // Starts with the refused lines kept, so a resumed sweep still reports them and returns 1.
    uint64_t refused = kept.refused;
    Progress progress(todo.size());
    SweepProgressState state;
    state.workers = jobs;
    const char* const kInterrupted = "interrupted; complete lines are kept (continue with --resume)";
    // After an interrupt: the tasks that were under way then, still to finish.
    bool draining = false;
    std::vector<uint64_t> awaited;
    std::string failure;
    while (written < todo.size() && failure.empty()) {
        if (gStopNow || gInterrupts >= 2) {
            failure = kInterrupted;
            break;
        }
        if (gInterrupts == 1 && !draining) {
            // The tasks under way, and those sent that come before one of
            // them: the lines are written in task order, so a gap would
            // leave a finished task out.
            draining = true;
            // Workers holding 5, 6 and 7, 8 have 5 and 7 under way, so last is 7. Tasks 5, 6 and 7
            // are awaited, 6 because 7 could not be written without it; 8 is given up.
            uint64_t last = 0;
            size_t underway = 0;
            for (const Worker& w : pool.m_workers)
                if (!w.inflight.empty()) {
                    last = std::max(last, w.inflight.front());
                    ++underway;
                }
            for (const Worker& w : pool.m_workers)
                for (uint64_t t : w.inflight)
                    if (t <= last) awaited.push_back(t);
            Say("stopping: the " + std::to_string(underway) +
                " tasks under way finish and are kept (interrupt again to stop at once)");
        }
        if (draining && awaited.empty()) {
            failure = kInterrupted;
            break;
        }
        if (!kCanFork) {
            // Without workers each turn of the loop runs one task here. Its result is written
            // further down in the same turn.
            const auto started = std::chrono::steady_clock::now();
            std::string line = RunTaskLine(x, todo[written]);
            state.finished += 1;
            state.finishedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const bool bad = line.find("\"error\":null") == std::string::npos;
            ready[written] = {bad, std::move(line)};
        }
        for (Worker& w : pool.m_workers) {
            // Two per worker: the second waits in the pipe, so the worker can start it without
            // waiting for this loop. While draining nothing new is sent.
            while (!draining && w.inflight.size() < 2 && next < todo.size() && next < written + window) {
                const uint64_t t = todo[next];
                // A failed send leaves next as it is. That the worker has ended then shows when
                // its result pipe is polled.
                if (!WriteAll(w.to, reinterpret_cast<const char*>(&t), sizeof t)) break;
                if (w.inflight.empty()) w.started = std::chrono::steady_clock::now();
                w.inflight.push_back(t);
                ++next;
            }
        }
        std::vector<pollfd> fds;
        for (const Worker& w : pool.m_workers) fds.push_back({w.from, POLLIN, 0});
        // The timeout of a second lets the loop look at the stop flags and update the progress
        // even when no result comes.
        const int n = kCanFork ? ::poll(fds.data(), fds.size(), 1000) : 0;
        if (n < 0 && errno != EINTR) {
            failure = "waiting for the workers failed";
            break;
        }
        for (size_t i = 0; n > 0 && i < fds.size() && failure.empty(); ++i) {
            // A worker that has ended may give POLLHUP without POLLIN. It is let through so that
            // the read below fails and the death is told.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = pool.m_workers[i];
            uint64_t task;
            uint32_t len;
            std::string line;
            // Answers come in the order sent, so any task but the first in flight is an error. The
            // length is checked before the line is resized to it.
            bool ok = ReadAll(w.from, &task, sizeof task) && ReadAll(w.from, &len, sizeof len) &&
                      len <= kMaxRawLineBytes && !w.inflight.empty() && task == w.inflight.front();
            if (ok) {
                line.resize(len);
                ok = ReadAll(w.from, line.data(), len);
            }
            if (!ok) {
                failure = Death(w, w.inflight.empty() ? 0 : w.inflight.front());
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            state.finished += 1;
            state.finishedSeconds += std::chrono::duration<double>(now - w.started).count();
            w.inflight.pop_front();
            // The worker goes on with the next it was sent.
            w.started = now;
            // Does nothing unless an interrupt has filled awaited; when it runs empty, the next
            // turn ends the sweep.
            awaited.erase(std::remove(awaited.begin(), awaited.end(), task), awaited.end());
            const size_t pos = static_cast<size_t>(std::lower_bound(todo.begin(), todo.end(), task) - todo.begin());
            // The line is not parsed: any without this exact text counts as refused.
            const bool bad = line.find("\"error\":null") == std::string::npos;
            ready[pos] = {bad, std::move(line)};
        }
        // Writes the unbroken run at the front. With 3 written and positions 3, 4 and 6 ready, 3
        // and 4 go out and 6 waits for 5.
        while (!ready.empty() && ready.begin()->first == written) {
            // Kept lines of lower tasks go first, which keeps the merged file in task order.
            copyKeptBefore(todo[written]);
            writeLine(ready.begin()->second.second);
            refused += ready.begin()->second.first ? 1 : 0;
            ready.erase(ready.begin());
            ++written;
        }
        state.written = written;
        state.underway.clear();
        const auto now = std::chrono::steady_clock::now();
        for (const Worker& w : pool.m_workers)
            if (!w.inflight.empty()) state.underway.push_back(std::chrono::duration<double>(now - w.started).count());
        progress.Update(state);
    }
    if (!failure.empty()) {
        // Without a merge the lines written so far stay in the raw file, where --resume finds
        // them.
        pool.Stop();
        ::close(fd);
        if (merge) std::remove(target.c_str());  // the original file is untouched
        Say(failure);
        return 1;
    }
    const bool workersOk = pool.Finish();
    // No task number is greater than this value, so all remaining kept lines follow. Without a
    // merge oldLeft is 0 and nothing happens.
    copyKeptBefore(~uint64_t{0});
    state.written = written;
    state.underway.clear();
    progress.Update(state, true);
    // close may be the first to report a delayed write error, so it is checked before the rename.
    if (::close(fd) != 0) writeFailed = true;
    if (writeFailed) {
        Say(QuotedPath(target) + ": writing failed");
        return 1;
    }
    // Replaces the old file in one step; until then it holds its earlier lines.
    if (merge && std::rename(target.c_str(), m_out.c_str()) != 0) {
        Say(QuotedPath(m_out) + ": cannot be replaced by " + QuotedPath(target));
        return 1;
    }
    int status = 0;
    // All results have arrived by now, so the raw file stays and only the status tells of it.
    if (!workersOk) {
        Say("a worker process did not end cleanly");
        status = 1;
    }
    if (refused > 0) {
        Say(std::to_string(refused) + " task" + (refused == 1 ? " was" : "s were") + " refused (see \"error\" in " +
            QuotedPath(m_out) + ")");
        status = 1;
    }
    // Reads the finished raw file back, so kept lines count as well as new ones. It is written
    // even if tasks were refused.
    if (!m_summary.empty() && WriteSummary(x, {m_out}, m_summary) != 0) status = 1;
    return status;
}
