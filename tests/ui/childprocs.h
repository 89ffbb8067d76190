#pragma once
// The processes a test's child leaves: read from /proc, so that a test can
// tell a process that lives from one that has ended (a zombie has ended).
#include <dirent.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace childprocs {

// State letter and parent of a process; false when there is no such process.
inline bool Stat(pid_t pid, char& state, pid_t& parent)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The name in parentheses may hold spaces: read after its last ')'.
    const std::string text(buf);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

inline bool Alive(pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    return pid > 0 && Stat(pid, state, parent) && state != 'Z' && state != 'X';
}

// The children of pid that have not ended.
inline std::vector<pid_t> LiveChildren(pid_t pid)
{
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long p = std::strtol(e->d_name, &end, 10);
        if (!end || *end != 0 || p <= 0) continue;
        char state = 0;
        pid_t parent = 0;
        if (Stat(static_cast<pid_t>(p), state, parent) && parent == pid && state != 'Z' && state != 'X')
            out.push_back(static_cast<pid_t>(p));
    }
    ::closedir(d);
    return out;
}

}  // namespace childprocs
