#pragma once
// An output that is whole or not there: what the path names is written
// through. A regular file, or one not there yet, is written into a
// temporary beside it and renamed over it when complete; a symbolic link is
// followed, so that the temporary goes beside the file it names and the link
// stays; a character device or a FIFO is written directly (it keeps nothing
// to replace), as is a file named through the link of an open file
// (/dev/stdout), appended to. What cannot be written safely is refused: a
// directory, a socket, a loop of links, a file with other hard links
// (renaming over it would part them).
#include <string>
#include <string_view>

#include "cli/stopsignals.h"

// The file a path names once its symbolic links are followed (it need not
// exist); false, with err set, for a loop or a link that cannot be read.
// openFile, when given, says whether a link on the way names an open file
// (those of /proc, which /dev/stdout and /dev/fd lead to).
bool FollowLinks(const std::string& path, std::string& target, int& err, bool* openFile = nullptr);

// Writes n bytes at p to fd, through interruptions and short writes, and
// returns how many it wrote; err is then the error that stopped it (EIO for
// a write that wrote nothing), or 0 when all were written.
size_t WriteToFd(int fd, const char* p, size_t n, int& err);

class WholeOutput {
public:
    // An unnamed temporary leaves nothing behind however the process ends
    // and is named only for the moment of the rename; where the file system
    // has none, or when asked, the temporary has a name from the start, and
    // a stop signal removes it.
    enum Temporary { kAnyTemporary, kNamedTemporary };
    explicit WholeOutput(Temporary temporary = kAnyTemporary)
        : m_unnamed(temporary == kAnyTemporary)
    {}
    ~WholeOutput();  // a temporary not committed is removed
    WholeOutput(const WholeOutput&) = delete;
    WholeOutput& operator=(const WholeOutput&) = delete;

    // Finds what the path names and whether it can be written; nothing is
    // made yet. what names it in messages ("--summary"); a temporary that
    // needs a name is called PATH + suffix + "-" + pid.
    bool Prepare(const std::string& what, const std::string& path, const char* suffix, std::string& error);
    // Makes the temporary, or opens the device or FIFO.
    bool Begin(std::string& error);
    // False once a write has failed; Commit then says why.
    bool Write(std::string_view bytes);
    // Puts the whole output in place (or closes the device); false with
    // error, the target then as it was.
    bool Commit(std::string& error);
    // Drops what was written: the target stays as it was.
    void Abandon();

    bool Direct() const { return m_direct; }
    // The error of the write that failed, or 0.
    int WriteErrno() const { return m_writeErrno; }

private:
    std::string Message(const std::string& what, int err) const;

    std::string m_what, m_path, m_target, m_suffix;
    bool m_direct = false;
    bool m_append = false;  // a regular file named through an open file's link
    bool m_exists = false;
    unsigned m_mode = 0;  // of the file replaced
    int m_fd = -1;
    std::string m_tempName;  // empty for an unnamed temporary or a device
    HeldTemporary m_held;
    int m_writeErrno = 0;
    bool m_unnamed;
};
