#include "rawfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "inputfile.h"
#include "jsoninput.h"

using nlohmann::json;

namespace {

// Has no base class, so the handler for json::exception lets it pass and the depth fault gets a
// message of its own.
struct TooDeep {};

// The fields a raw line is read for; the rest (the values, the run totals)
// are skipped as they are read, so that no line builds a large tree.
bool IsReadField(const std::string& key)
{
    static const char* const kRead[] = {"experiment", "task", "point", "replication", "state", "error"};
    for (const char* k : kRead)
        if (key == k) return true;
    for (const char* m : kSummaryMeasures)
        if (key == m) return true;
    return false;
}

constexpr size_t kReadBytes = 64 * 1024;

}  // namespace

RawCheck ParseRawLine(const Experiment& x, const std::string& line, RawRecord& r, std::string& why)
{
    // The JSON reader would stop at a NUL byte and take what is before it.
    if (!FindNulByte(line).empty()) {
        why = "not a JSON line (it holds a NUL byte)";
        return RawCheck::kInvalid;
    }
    json j;
    try {
        // Returning false for a key at depth 1, a key of the line's outermost object, drops it
        // together with its value. Deeper keys are not tested, since they go or stay with the key
        // above them.
        j = json::parse(line, [](int depth, json::parse_event_t event, json& parsed) {
            if (depth > kMaxJsonDepth) throw TooDeep{};
            return !(depth == 1 && event == json::parse_event_t::key && !IsReadField(parsed.get<std::string>()));
        });
    } catch (const json::exception&) {
        why = "not a JSON line";
        return RawCheck::kInvalid;
    } catch (const TooDeep&) {
        why = "not a JSON line (nested more than " + std::to_string(kMaxJsonDepth) + " levels deep)";
        return RawCheck::kInvalid;
    }
    if (!j.is_object() || !j.contains("experiment") || !j["experiment"].is_string()) {
        why = "not a raw line of an experiment";
        return RawCheck::kInvalid;
    }
    // Compared before the task number, so that a line of another experiment is reported as that
    // and not as a task out of range.
    if (j["experiment"].get<std::string>() != x.id) {
        why = "of experiment " + QuoteForMessage(j["experiment"].get<std::string>(), 40) + ", not " + x.id;
        return RawCheck::kOtherExperiment;
    }
    const json& task = j.contains("task") ? j["task"] : json();
    // The parser stores whole numbers without a sign as unsigned, so -1 and 2.0 are both refused
    // here. With 12 tasks, 0 to 11 pass.
    if (!task.is_number_unsigned() || task.get<uint64_t>() >= x.tasks) {
        why = "task must be a task number 0 to " + std::to_string(x.tasks - 1);
        return RawCheck::kInvalid;
    }
    r.task = task.get<uint64_t>();
    const TaskPlace place = PlaceOfTask(x, r.task);
    // The task number alone fixes these three values; storing them too lets a line written for a
    // different layout of the experiment be told apart.
    if (!j.contains("point") || j["point"] != place.point || !j.contains("replication") ||
        j["replication"] != place.replication || !j.contains("state") || j["state"] != place.state) {
        why = "point, replication or state do not belong to task " + std::to_string(r.task);
        return RawCheck::kInvalid;
    }
    if (!j.contains("error") || !(j["error"].is_null() || j["error"].is_string())) {
        why = "error must be null or a text";
        return RawCheck::kInvalid;
    }
    // A text in error marks the task as refused, but the line is still valid and must carry a
    // number for each measure like any other.
    r.refused = j["error"].is_string();
    for (int i = 0; i < kSummaryMeasureCount; ++i) {
        const char* name = kSummaryMeasures[i];
        if (!j.contains(name) || !j[name].is_number()) {
            why = std::string(name) + " must be a number";
            return RawCheck::kInvalid;
        }
        r.measures[i] = j[name].get<double>();
    }
    return RawCheck::kValid;
}

std::string RawLineRefusal(RawCheck check, const std::string& why)
{
    return check == RawCheck::kOtherExperiment ? "a line of another experiment (" + why + ")" : why;
}

std::string RawLineTooLong() { return "line longer than " + std::to_string(kMaxRawLineBytes) + " bytes"; }

RawFile::~RawFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool RawFile::Open(const std::string& path, std::string& error)
{
    if (m_fd >= 0) ::close(m_fd);
    m_path = path;
    struct stat st;
    m_fd = OpenInputFile(path, st, error);
    if (m_fd < 0) return false;
    // The regular-file flag decides whether Rewind is allowed at all; size and time are what it
    // compares with later.
    m_regular = S_ISREG(st.st_mode);
    m_size = st.st_size;
    m_mtimeSec = st.st_mtim.tv_sec;
    m_mtimeNsec = st.st_mtim.tv_nsec;
    m_buffer.assign(kReadBytes, '\0');
    StartReading();
    return true;
}

bool RawFile::Rewind(std::string& error)
{
    struct stat st;
    if (!m_regular || ::fstat(m_fd, &st) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
        error = QuotedPath(m_path) + ": cannot be read again from its start";
        return false;
    }
    // Both passes must see the same bytes, so a file that has grown or been rewritten since Open
    // is refused before the reading state is reset.
    if (st.st_size != m_size || st.st_mtim.tv_sec != m_mtimeSec || st.st_mtim.tv_nsec != m_mtimeNsec) {
        error = QuotedPath(m_path) + ": changed while it was being read";
        return false;
    }
    StartReading();
    return true;
}

void RawFile::StartReading()
{
    m_begin = m_end = 0;
    m_eof = false;
    m_line = 0;
    m_offset = m_lineEnd = 0;
}

std::string RawFile::Where() const { return QuotedPath(m_path) + ":" + std::to_string(m_line) + ": "; }

// Moves what is left to the front and reads more after it; false on an error.
bool RawFile::Fill()
{
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_offset += static_cast<off_t>(m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < kReadBytes) m_buffer.resize(m_end + kReadBytes);
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_failure = QuotedPath(m_path) + ": cannot be read (" + ErrorText(errno) + ")";
            return false;
        }
        if (n == 0) m_eof = true;
        m_end += static_cast<size_t>(n);
        return true;
    }
}

RawFile::Read RawFile::Next(std::string& line)
{
    line.clear();
    size_t scanned = m_begin;  // bytes before this hold no '\n'
    for (;;) {
        const char* from = m_buffer.data() + scanned;
        const char* nl = static_cast<const char*>(std::memchr(from, '\n', m_end - scanned));
        if (nl) {
            const size_t at = static_cast<size_t>(nl - m_buffer.data());
            ++m_line;
            // A line of exactly kMaxRawLineBytes is still accepted. On a longer one m_begin stays
            // where it is, so Next cannot be used to skip past it.
            if (at - m_begin > kMaxRawLineBytes) return Read::kTooLong;
            line.assign(m_buffer.data() + m_begin, at - m_begin);
            m_begin = at + 1;
            // With the buffer starting at file byte 100 and the '\n' at index 19, m_begin becomes
            // 20 and m_lineEnd 120.
            m_lineEnd = m_offset + static_cast<off_t>(m_begin);
            return Read::kLine;
        }
        // Nothing past the limit is read: a device that never ends a line is
        // left at once.
        if (m_end - m_begin > kMaxRawLineBytes) {
            ++m_line;
            return Read::kTooLong;
        }
        if (m_eof) {
            if (m_end == m_begin) return Read::kEnd;
            // A last line without '\n' is handed out and counted, but m_lineEnd stays at the end
            // of the line before it.
            ++m_line;
            line.assign(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return Read::kTorn;
        }
        // Kept as a length while Fill moves the bytes: with m_begin 100 and m_end 110 it is 10,
        // and after the move the search goes on at index 10, not over the old bytes again.
        scanned = m_end - m_begin;
        if (!Fill()) return Read::kFailed;
        scanned += m_begin;
    }
}
