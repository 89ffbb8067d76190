#pragma once
// A sweep's raw file: a new one, or with --resume the complete lines an
// existing one keeps, the new lines put in their places. New lines that all
// come after the kept ones are appended; else the file is written anew
// beside itself (see WholeOutput) and renamed over itself when complete, so
// that an interrupted merge leaves it as it was.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputfile.h"
#include "scenario/experiment.h"
#include "scenario/rawfile.h"

class RawOutput {
public:
    RawOutput(const Experiment& experiment, const std::string& path);
    ~RawOutput();

    // Without resume the path must not exist, or be a device, a FIFO or an
    // open file's link (written into); with resume, an existing path must
    // be a regular file of complete, valid lines of this experiment in task
    // order (a torn last line is dropped). False with a one-line refusal.
    bool Inspect(bool resume, std::string& error);
    const std::vector<bool>& Kept() const { return m_has; }
    uint64_t KeptRefused() const { return m_refused; }

    // Ready for the lines of todo, in order; false with one line.
    bool Open(const std::vector<uint64_t>& todo, std::string& error);
    // The line of the next task of todo, after the kept lines before it.
    void Add(uint64_t task, const std::string& line);
    // Writes the lines added so far; false (and Failure says why) once a
    // write has failed.
    bool Flush();
    std::string Failure() const;
    // Whether the kept and the new lines go into a new file (else appended).
    bool Merging() const { return m_merge; }
    // The kept lines after the last new one, then the file complete; false
    // with one line.
    bool Finish(std::string& error);
    // Stops early: appended lines stay, a merge is dropped.
    void Abandon();

private:
    void CopyKeptBefore(uint64_t task);
    std::string Named() const;

    const Experiment& m_x;
    std::string m_path;
    bool m_exists = false;
    RawFile m_in;
    std::vector<bool> m_has;
    std::vector<uint64_t> m_keptTasks;  // in file order
    uint64_t m_refused = 0;
    off_t m_validBytes = 0;  // up to the end of the last complete line

    bool m_merge = false;
    bool m_direct = false;  // a device, a FIFO, an open file: written through m_whole
    WholeOutput m_whole;
    int m_fd = -1;            // when appending
    off_t m_fileBytes = 0;    // its length: whole lines only
    size_t m_keptCopied = 0;  // of m_keptTasks, when merging
    std::string m_pending;
    int m_writeErrno = 0;
    std::string m_failure;  // a kept line that could not be read again
};
