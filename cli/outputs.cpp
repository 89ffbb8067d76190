#include "outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenario/inputfile.h"

namespace {

// What a path would write to: an existing file's device and inode, or for a
// file not yet there, its directory's and its name.
struct Identity {
    bool known = false;
    bool device = false;  // a character device
    dev_t dev = 0;
    ino_t ino = 0;
    // Empty for an existing file, which keeps a directory apart from a new file inside it, though
    // both carry the directory's inode.
    std::string name;
};

// While neither exists, "out/a.csv" and "./out/a.csv" both give the inode of "out" with the name
// "a.csv". A result left with known false matches nothing.
Identity Resolve(const std::string& path, int depth = 0)
{
    Identity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.known = true;
        id.device = S_ISCHR(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    // A symbolic link to nothing yet: writing creates its target.
    if (depth < 16 && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Links in /proc may report size 0, hence the fallback; the extra byte reveals a link that
        // grew since lstat.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), &target[0], target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return id;
        target.resize(static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        // The depth limit ends a loop of links.
        return Resolve(target, depth + 1);
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Such paths can only mean a directory, not a file to create.
    if (name.empty() || name == "." || name == "..") return id;
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (::stat(dir.c_str(), &st) != 0) return id;  // cannot be created: opening says so
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.name = name;
    return id;
}

}  // namespace

std::string FindSameFile(const std::vector<NamedFile>& files)
{
    std::vector<Identity> ids;
    ids.reserve(files.size());
    for (const NamedFile& f : files) ids.push_back(Resolve(f.path));
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = i + 1; j < files.size(); ++j) {
            const Identity& a = ids[i];
            const Identity& b = ids[j];
            // Devices are skipped because sharing one loses nothing.
            if (!a.known || !b.known || a.device || b.device) continue;
            if (a.dev == b.dev && a.ino == b.ino && a.name == b.name)
                return files[i].what + " " + QuotedPath(files[i].path) + " and " + files[j].what + " " +
                       QuotedPath(files[j].path) + " are the same file";
        }
    }
    return std::string();
}

bool OpenOutputs(const std::vector<NamedFile>& outputs, std::vector<File>& files, std::string& error)
{
    struct Opened {
        int fd;
        bool created;
    };
    std::vector<Opened> opened;
    auto undo = [&] {
        for (size_t i = 0; i < opened.size(); ++i) {
            ::close(opened[i].fd);
            if (opened[i].created) ::unlink(outputs[i].path.c_str());
        }
    };
    for (const NamedFile& out : outputs) {
        int fd = ::open(out.path.c_str(), O_WRONLY | O_CLOEXEC);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
            // A symbolic link to nothing yet: its target is made, the link kept.
            if (fd < 0 && errno == EEXIST) fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        }
        if (fd < 0) {
            error =
                out.what + " " + QuotedPath(out.path) + ": cannot be opened for writing (" + ErrorText(errno) + ")";
            undo();
            return false;
        }
        opened.push_back({fd, created});
    }
    files.clear();
    for (size_t i = 0; i < opened.size(); ++i) {
        // A pipe or a device has nothing to empty.
        struct stat st;
        const bool regular = ::fstat(opened[i].fd, &st) == 0 && S_ISREG(st.st_mode);
        std::FILE* f = regular && ::ftruncate(opened[i].fd, 0) != 0 ? nullptr : ::fdopen(opened[i].fd, "w");
        if (!f) {
            error = outputs[i].what + " " + QuotedPath(outputs[i].path) + ": cannot be opened for writing (" +
                    ErrorText(errno) + ")";
            for (size_t k = i; k < opened.size(); ++k) ::close(opened[k].fd);
            files.clear();
            return false;
        }
        files.emplace_back(f);
    }
    return true;
}
