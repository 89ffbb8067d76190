#pragma once
// Rules every subcommand of tarno-cli shares: its file options and its messages.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

// A file option given with an empty value names no file (left out, it is not
// written at all): the one-line refusal for the first such option of the
// list, or empty when none is.
inline std::string FindEmptyPath(const CLI::App& app,
                                 std::initializer_list<std::pair<const char*, const std::string*>> options)
{
    for (const auto& [option, path] : options)
        if (app.count(option) != 0 && path->empty()) return std::string(option) + ": an empty path names no file";
    return std::string();
}

// One line on standard error, named as the program's own.
inline void Say(const std::string& line) { std::fprintf(stderr, "tarno-cli: %s\n", line.c_str()); }
