#include "outputfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario/inputfile.h"

namespace {

std::string Folder(const std::string& path)
{
    // "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool FollowLinks(const std::string& path, std::string& target, int& err, bool* openFile)
{
    std::string p = path;
    if (openFile) *openFile = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that lstat cannot find ends the walk as a success, since the target may be a file
        // still to be made.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        // Once set this stays set, even when later hops leave /proc.
        if (openFile && p.rfind("/proc/", 0) == 0) *openFile = true;
        // readlink cuts a long target without an error, so a result that fills the buffer counts
        // as too long.
        std::string link(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), &link[0], link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        const size_t slash = p.rfind('/');
        // A relative link counts from the folder that holds it: "a/b" linking to "../c" becomes
        // "a/../c". The ".." is left for the kernel, as "a" may itself be a link.
        p = link[0] == '/' || slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
    }
    err = ELOOP;
    return false;
}

namespace {

// Keeps the stop signals out while a temporary is made and held, so that
// none is made without being held.
class QuietSignals {
public:
    // A signal that arrives meanwhile stays pending and is delivered when the destructor restores
    // the old mask, by which time the temporary is held.
    QuietSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &m_old);
    }
    ~QuietSignals() { ::sigprocmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

}  // namespace

WholeOutput::~WholeOutput() { Abandon(); }

std::string WholeOutput::Message(const std::string& what, int err) const
{
    std::string m = m_what + " " + QuotedPath(m_path) + ": " + what;
    if (err != 0) m += std::string(" (") + ErrorText(err) + ")";
    return m;
}

bool WholeOutput::Prepare(const std::string& what, const std::string& path, const char* suffix, std::string& error)
{
    // Drops whatever an earlier round left, so one object can serve several outputs in turn.
    Abandon();
    m_what = what;
    m_path = path;
    m_suffix = suffix;
    m_direct = m_append = m_exists = false;
    // What the path names as the kernel follows its links.
    struct stat st;
    m_exists = ::stat(path.c_str(), &st) == 0;
    // ENOENT also covers a symbolic link to nothing yet; FollowLinks then finds the file to
    // create.
    if (!m_exists && errno != ENOENT) {
        error = Message("cannot be written", errno);
        return false;
    }
    if (m_exists && S_ISDIR(st.st_mode)) {
        error = Message("is a directory, not a file", 0);
        return false;
    }
    if (m_exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISBLK(st.st_mode))) {
        m_direct = true;  // opened by the path itself: /dev/stdout names the open pipe
        m_target = path;
        return true;
    }
    if (m_exists && !S_ISREG(st.st_mode)) {
        error = Message("is neither a file nor a device", 0);
        return false;
    }
    int err = 0;
    bool openFile = false;
    if (!FollowLinks(path, m_target, err, &openFile)) {
        error = Message("cannot be written", err);
        return false;
    }
    struct stat target;
    // The text of a /proc link may be stale, for instance after the open file was deleted or
    // renamed, so the path found must still lead to the same device and inode.
    if (m_exists && (openFile || ::stat(m_target.c_str(), &target) != 0 || target.st_dev != st.st_dev ||
                     target.st_ino != st.st_ino)) {
        // A link that names an open file (/dev/stdout, /proc/self/fd/N)
        // rather than a path: nothing to rename over, so it is appended to,
        // as the shell that opened it asked.
        m_direct = m_append = true;
        m_target = path;
        return true;
    }
    if (m_exists && st.st_nlink > 1) {
        error = Message("has " + std::to_string(st.st_nlink) +
                            " names (hard links); writing it whole would part them, so it is left as it is",
                        0);
        return false;
    }
    // Renaming needs rights on the folder alone, so without this check a read-only file would be
    // replaced.
    if (m_exists && ::access(m_target.c_str(), W_OK) != 0) {
        error = Message("cannot be written", errno);
        return false;
    }
    m_mode = m_exists ? st.st_mode & 07777 : 0;
    // The temporary goes beside the target.
    if (::access(Folder(m_target).c_str(), W_OK | X_OK) != 0) {
        error = Message("cannot be written", errno);
        return false;
    }
    return true;
}

bool WholeOutput::Begin(std::string& error)
{
    m_writeErrno = 0;
    if (m_direct) {
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (m_append ? O_APPEND : 0));
        if (m_fd < 0) error = Message("cannot be opened for writing", errno);
        return m_fd >= 0;
    }
    if (m_unnamed && ::access("/proc/self/fd", X_OK) == 0)
        m_fd = ::open(Folder(m_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const QuietSignals quiet;
        const std::string name = m_target + m_suffix + "-" + std::to_string(::getpid());
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            error = Message("cannot be written (" + QuotedPath(name) + ": " + ErrorText(errno) + ")", 0);
            return false;
        }
        m_tempName = name;
        m_held.Hold(name);
    }
    if (m_exists) (void)::fchmod(m_fd, m_mode);
    return true;
}

size_t WriteToFd(int fd, const char* p, size_t n, int& err)
{
    err = 0;
    size_t done = 0;
    while (done < n) {
        // If 4 of 10 bytes go out, the next round offers the 6 from p + 4.
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of nothing sets no errno, and going on could loop forever.
            err = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}

bool WholeOutput::Write(std::string_view bytes)
{
    // The earlier error must be tested first: WriteToFd resets it, and later bytes would then
    // follow a gap.
    if (m_fd < 0 || m_writeErrno != 0) return false;
    WriteToFd(m_fd, bytes.data(), bytes.size(), m_writeErrno);
    return m_writeErrno == 0;
}

bool WholeOutput::Commit(std::string& error)
{
    if (m_fd < 0) {
        error = Message("cannot be written", 0);
        return false;
    }
    if (m_writeErrno != 0) {
        error = Message("writing failed", m_writeErrno);
        Abandon();
        return false;
    }
    if (m_direct) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) == 0) return true;
        error = Message("writing failed", errno);
        return false;
    }
    if (m_tempName.empty()) {
        const QuietSignals quiet;
        const std::string name = m_target + m_suffix + "-" + std::to_string(::getpid());
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error = Message("cannot be written (" + QuotedPath(name) + ": " + ErrorText(errno) + ")", 0);
            Abandon();
            return false;
        }
        m_tempName = name;
        m_held.Hold(name);
    }
    const int fd = m_fd;
    m_fd = -1;
    int err = ::close(fd) == 0 ? 0 : errno;
    if (err == 0 && ::rename(m_tempName.c_str(), m_target.c_str()) != 0) err = errno;
    if (err != 0) {
        error = Message(err == EIO || err == ENOSPC || err == EDQUOT ? "writing failed" : "cannot be replaced", err);
        Abandon();
        return false;
    }
    m_held.Release();
    m_tempName.clear();
    return true;
}

void WholeOutput::Abandon()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // Removed before the hold is released, so a stop signal in between still finds it held.
    if (!m_tempName.empty()) ::unlink(m_tempName.c_str());
    m_held.Release();
    m_tempName.clear();
}
