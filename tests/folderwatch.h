#pragma once
// Waits for a child process to change something in a folder (a file made,
// written, closed, renamed or removed there) instead of for a fixed time:
// a test checks its condition, and if it does not hold yet waits here for
// the next change, up to a deadline.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

class FolderWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Made before the child starts, so that no change of its goes unseen.
    explicit FolderWatch(const std::string& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 &&
            ::inotify_add_watch(m_fd, folder.c_str(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderWatch()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // True once the folder has changed since the last call; false when
    // until comes first.
    bool WaitUntil(Clock::time_point until)
    {
        for (;;) {
            if (Drain()) return true;
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            if (m_fd < 0) {
                // No watch to be had: look again at once.
                std::this_thread::yield();
                return true;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            pollfd p{m_fd, POLLIN, 0};
            if (::ppoll(&p, 1, &timeout, nullptr) < 0 && errno != EINTR) return false;
        }
    }

private:
    bool Drain()
    {
        if (m_fd < 0) return false;
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0) any = true;
        return any;
    }

    int m_fd;
};
