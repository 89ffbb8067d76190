#include "rawoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario/inputfile.h"

RawOutput::RawOutput(const Experiment& x, const std::string& path)
    : m_x(x),
      m_path(path)
{}

RawOutput::~RawOutput()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::string RawOutput::Named() const { return "--out " + QuotedPath(m_path); }

bool RawOutput::Inspect(bool resume, std::string& error)
{
    m_has.assign(m_x.tasks, false);
    struct stat st;
    m_exists = ::stat(m_path.c_str(), &st) == 0;
    if (!m_exists) return true;
    // A device, a FIFO or what the link of an open file names (/dev/stdout)
    // keeps no lines: written into as a summary is, with nothing to resume.
    std::string target;
    int err = 0;
    bool openFile = false;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISBLK(st.st_mode) ||
        (S_ISREG(st.st_mode) && FollowLinks(m_path, target, err, &openFile) && openFile)) {
        if (resume) {
            error = QuotedPath(m_path) + ": is not a regular file, so there is no raw file to resume";
            return false;
        }
        if (!m_whole.Prepare("--out", m_path, ".resume", error)) return false;
        m_direct = m_whole.Direct();
        if (m_direct) return true;
    }
    if (!resume) {
        error = QuotedPath(m_path) + ": exists; --resume continues it, or remove it first";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = QuotedPath(m_path) + ": is not a regular file, so there is no raw file to resume";
        return false;
    }
    if (!m_in.Open(m_path, error)) return false;
    std::string line, why;
    for (;;) {
        const RawFile::Read r = m_in.Next(line);
        if (r == RawFile::Read::kEnd || r == RawFile::Read::kTorn) return true;  // a torn line: dropped
        if (r == RawFile::Read::kFailed) {
            error = m_in.Failure();
            return false;
        }
        const std::string at = m_in.Where();
        if (r == RawFile::Read::kTooLong) {
            error = at + RawLineTooLong() + "; not resumed";
            return false;
        }
        RawRecord rec;
        const RawCheck c = ParseRawLine(m_x, line, rec, why);
        if (c != RawCheck::kValid) {
            error = at + RawLineRefusal(c, why) + "; not resumed";
            return false;
        }
        if (!m_keptTasks.empty() && rec.task <= m_keptTasks.back()) {
            error = at + "task " + std::to_string(rec.task) + " out of task order; not resumed";
            return false;
        }
        m_has[rec.task] = true;
        m_keptTasks.push_back(rec.task);
        m_refused += rec.refused ? 1 : 0;
        m_validBytes = m_in.LineEnd();
    }
}

bool RawOutput::Open(const std::vector<uint64_t>& todo, std::string& error)
{
    if (m_direct) return m_whole.Begin(error);
    m_merge = !m_keptTasks.empty() && !todo.empty() && todo.front() < m_keptTasks.back();
    if (m_merge) {
        if (!m_in.Rewind(error) || !m_whole.Prepare("--out", m_path, ".resume", error) || !m_whole.Begin(error))
            return false;
        return true;
    }
    if (m_exists) {
        // The kept lines all come first: the rest is appended after them.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd >= 0 && (::ftruncate(m_fd, m_validBytes) != 0 || ::lseek(m_fd, 0, SEEK_END) < 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_fileBytes = m_validBytes;
    } else {
        // A symbolic link to nothing yet: its target is made, the link kept.
        std::string target;
        int err = 0;
        if (!FollowLinks(m_path, target, err)) {
            error = Named() + ": cannot be opened for writing (" + ErrorText(err) + ")";
            return false;
        }
        m_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (m_fd < 0) {
        error = Named() + ": cannot be opened for writing (" + ErrorText(errno) + ")";
        return false;
    }
    return true;
}

void RawOutput::CopyKeptBefore(uint64_t task)
{
    std::string line;
    // Lines are not parsed again: m_keptTasks, in file order, tells the task of each. With kept 0,
    // 1, 5 and task 4 this copies 0 and 1.
    while (m_keptCopied < m_keptTasks.size() && m_keptTasks[m_keptCopied] < task) {
        if (m_in.Next(line) != RawFile::Read::kLine) {
            m_failure = QuotedPath(m_path) + ": changed while it was being resumed";
            // Counts all as copied, so that later calls do not read on.
            m_keptCopied = m_keptTasks.size();
            return;
        }
        m_pending += line;
        m_pending += '\n';
        ++m_keptCopied;
    }
}

void RawOutput::Add(uint64_t task, const std::string& line)
{
    if (m_merge) CopyKeptBefore(task);
    m_pending += line;
    m_pending += '\n';
    if (m_pending.size() >= (1u << 20)) Flush();
}

bool RawOutput::Flush()
{
    if (m_pending.empty()) return m_writeErrno == 0 && m_failure.empty();
    if (m_merge || m_direct) {
        if (!m_whole.Write(m_pending) && m_writeErrno == 0) m_writeErrno = m_whole.WriteErrno();
    } else if (m_writeErrno == 0) {
        const size_t done = WriteToFd(m_fd, m_pending.data(), m_pending.size(), m_writeErrno);
        if (m_writeErrno != 0 && done > 0) {
            // A full disk cuts a line: the file ends after the last whole one.
            const size_t whole = m_pending.rfind('\n', done - 1);
            const off_t end = m_fileBytes + (whole == std::string::npos ? 0 : static_cast<off_t>(whole + 1));
            if (::ftruncate(m_fd, end) == 0) m_fileBytes = end;
        } else {
            m_fileBytes += static_cast<off_t>(done);
        }
    }
    m_pending.clear();
    return m_writeErrno == 0 && m_failure.empty();
}

std::string RawOutput::Failure() const
{
    if (!m_failure.empty()) return m_failure;
    return m_writeErrno == 0 ? std::string() : Named() + ": writing failed (" + ErrorText(m_writeErrno) + ")";
}

bool RawOutput::Finish(std::string& error)
{
    if (m_merge) CopyKeptBefore(~uint64_t{0});
    Flush();
    if (!m_failure.empty()) {
        error = m_failure;
        Abandon();
        return false;
    }
    if (m_merge || m_direct) return m_whole.Commit(error);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && m_writeErrno == 0) m_writeErrno = errno;
    if (m_writeErrno == 0) return true;
    error = Named() + ": writing failed (" + ErrorText(m_writeErrno) + ")";
    return false;
}

void RawOutput::Abandon()
{
    if (m_direct) {
        Flush();
        m_whole.Abandon();
        return;
    }
    if (m_merge) {
        m_pending.clear();
        m_whole.Abandon();
        return;
    }
    Flush();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
