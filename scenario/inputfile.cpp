#include "inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Closes a descriptor on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::string TooLarge(const std::string& quoted, size_t maxBytes)
{
    return quoted + ": is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB, far too large for this file";
}

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8Length(const std::string& s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n;
    uint32_t cp;
    // C0 and C1 could only start overlong two-byte forms, and F5 and above would pass U+10FFFF, so
    // neither counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, which a single byte could
    // hold. Two-byte forms need no test, since C2 already starts at 0x80.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls: some terminals act on them
    return n;
}

}  // namespace

const char* ErrorText(int err)
{
#ifdef __EMSCRIPTEN__
    // The errors a file, a pipe or the memory can give, in glibc's words
    // where musl's differ.
    switch (err) {
    case EBUSY: return "Device or resource busy";
    case EDQUOT: return "Disk quota exceeded";
    case EFBIG: return "File too large";
    case EILSEQ: return "Invalid or incomplete multibyte or wide character";
    case EIO: return "Input/output error";
    case ELOOP: return "Too many levels of symbolic links";
    case EMFILE: return "Too many open files";
    case ENAMETOOLONG: return "File name too long";
    case ENOMEM: return "Cannot allocate memory";
    case ENOTSUP: return "Operation not supported";
    case ENOTTY: return "Inappropriate ioctl for device";
    case EOVERFLOW: return "Value too large for defined data type";
    case ESPIPE: return "Illegal seek";
    case ETIMEDOUT: return "Connection timed out";
    case EXDEV: return "Invalid cross-device link";
    default: break;
    }
#endif
    return std::strerror(err);
}

namespace {

// Opens a file to read, refusing a directory: the descriptor, or -1 with error set.
int OpenChecked(const std::string& quoted, const std::string& path, struct stat& st, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = quoted + ": cannot be opened for reading (" + ErrorText(errno) + ")";
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = quoted + ": cannot be read (" + ErrorText(errno) + ")";
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        error = quoted + ": is a directory, not a file";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int OpenInputFile(const std::string& path, struct stat& st, std::string& error)
{
    return OpenChecked(QuotedPath(path), path, st, error);
}

std::string FindNulByte(const std::string& text)
{
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? std::string() : "not valid JSON: a NUL byte at offset " + std::to_string(nul);
}

std::string QuotedPath(const std::string& path) { return "\"" + QuoteForMessage(path) + "\""; }

bool ReadInputFile(const std::string& path, size_t maxBytes, std::string& text, std::string& error)
{
    const std::string quoted = QuotedPath(path);
    text.clear();
    struct stat st;
    Fd f{OpenChecked(quoted, path, st, error)};
    if (f.fd < 0) return false;
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = TooLarge(quoted, maxBytes);
        return false;
    }
    try {
        if (S_ISREG(st.st_mode)) text.reserve(static_cast<size_t>(st.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = quoted + ": cannot be read (" + ErrorText(errno) + ")";
                text.clear();
                return false;
            }
            if (n == 0) break;
            // One byte past the cap is enough to know: a device never ends.
            if (text.size() + static_cast<size_t>(n) > maxBytes) {
                error = TooLarge(quoted, maxBytes);
                text.clear();
                text.shrink_to_fit();
                return false;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        text.clear();
        text.shrink_to_fit();
        error = quoted + ": not enough memory to read it";
        return false;
    }
    return true;
}

std::string QuoteForMessage(const std::string& value, size_t maxBytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The limit counts input bytes, not output: an escape such as \x1b turns one byte into four
    // characters.
    const size_t limit = value.size() > maxBytes ? maxBytes : value.size();
    out.reserve(limit + 16);
    size_t i = 0;
    while (i < limit) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t n = Utf8Length(value, i);
            // Utf8Length looks at the whole value, so a character cut by the limit is told apart
            // from a bad byte. With maxBytes 4, "abcé" (5 bytes) stops at i = 3, since 3 + 2 > 4,
            // and gives "abc... (5 bytes)".
            if (n != 0 && i + n <= limit) {
                out.append(value, i, n);
                i += n;
                continue;
            }
            if (n != 0) break;  // a character cut by the limit is left out whole
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        ++i;
    }
    if (value.size() > limit || i < limit) out += "... (" + std::to_string(value.size()) + " bytes)";
    return out;
}
