#pragma once
// Raw files of an experiment (one JSON line per task), read back by
// `summarize`, by a sweep's --resume and by the desktop chart: one reader
// for all three, so that they keep and refuse the same lines.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "experiment.h"
#include "task.h"

// The longest raw line read back; a longer one is not a line of a sweep.
inline constexpr size_t kMaxRawLineBytes = kMaxExperimentBytes + (1u << 16);

struct RawRecord {
    uint64_t task = 0;
    bool refused = false;
    double measures[kSummaryMeasureCount] = {};
};

enum class RawCheck { kValid, kOtherExperiment, kInvalid };
// Checks a line against the experiment; why says what is wrong. Lines nested
// deeper than the experiment reader allows are refused before they are built.
RawCheck ParseRawLine(const Experiment& experiment, const std::string& line, RawRecord& record, std::string& why);
// What every reader says of a line ParseRawLine refused (check, why), and of
// one past kMaxRawLineBytes.
std::string RawLineRefusal(RawCheck check, const std::string& why);
std::string RawLineTooLong();

// One raw file, opened once and read line by line through its descriptor.
class RawFile {
public:
    enum class Read {
        kEnd,      // no more lines
        kLine,     // a line, without its '\n'
        kTorn,     // the file ends without a '\n' after this line
        kTooLong,  // the line passes kMaxRawLineBytes: reading stopped there
        kFailed,   // a read error; Failure() says which
    };

    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Opens a file to read, refusing a directory; error starts with the quoted path.
    bool Open(const std::string& path, std::string& error);
    Read Next(std::string& line);

    // Whether the file can be read again from its start: a regular file can,
    // a pipe, a FIFO or a device cannot.
    bool Rewindable() const { return m_regular; }
    // Back to the start, through the same descriptor (the name may point
    // elsewhere by now); refused when the file has changed since it was opened.
    bool Rewind(std::string& error);

    const std::string& Path() const { return m_path; }
    // The number of the line Next gave last, from 1.
    uint64_t LineNumber() const { return m_line; }
    // Bytes from the start up to the end of the last complete line given.
    off_t LineEnd() const { return m_lineEnd; }
    // "\"path\":N: ", the start of a message about the last line.
    std::string Where() const;
    // After kFailed: "\"path\": cannot be read (why)".
    const std::string& Failure() const { return m_failure; }

private:
    // Nothing read yet: the next line is the file's first.
    void StartReading();
    bool Fill();

    int m_fd = -1;
    std::string m_path;
    bool m_regular = false;
    off_t m_size = 0;
    int64_t m_mtimeSec = 0, m_mtimeNsec = 0;
    std::vector<char> m_buffer;
    size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    uint64_t m_line = 0;
    off_t m_offset = 0;  // of m_buffer[m_begin] in the file
    off_t m_lineEnd = 0;
    std::string m_failure;
};
