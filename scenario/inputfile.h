#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

// Reading the files a user names, and echoing what they hold, without
// trusting either: the same rules for scenario files and for every other
// input of tarno-cli.

// Scenario files are a few kilobytes; the cap only keeps a wrong choice (a
// device, a disk image, a runaway generator) from filling the memory.
inline constexpr size_t kMaxScenarioFileBytes = 16 * 1024 * 1024;

// Reads the whole file into text. A directory, a file larger than maxBytes
// (checked before and while reading, so a device or a pipe is cut short
// too), a read error or a failed allocation is false, with error set to one
// line that starts with the quoted path.
bool ReadInputFile(const std::string& path, size_t maxBytes, std::string& text, std::string& error);

// Opens a file of any size (raw results) to be read through its descriptor,
// with the checks and messages of ReadInputFile but for the size: the
// descriptor (st filled in), or -1 with error set.
int OpenInputFile(const std::string& path, struct stat& st, std::string& error);

// The JSON reader takes a NUL byte for the end of the text and would accept
// whatever follows it: empty when the text has none, else the refusal.
std::string FindNulByte(const std::string& text);

// Bytes from a file or a command line made safe for a one-line message:
// control characters, C1 controls and bytes that are not UTF-8 are written
// as escapes (\n, \t, \x1b, ...), and a value longer than maxBytes is cut,
// with a note of its full length. Plain text comes back unchanged.
std::string QuoteForMessage(const std::string& value, size_t maxBytes = 120);

// A path as every message names it: quoted as above, in double quotes.
std::string QuotedPath(const std::string& path);

// The text of a system error as messages show it: glibc's, in every build,
// so that the WebAssembly build (whose C library words some errors
// differently) says what the native one says.
const char* ErrorText(int err);
