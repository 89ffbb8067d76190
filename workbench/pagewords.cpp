#include "workbench/pagewords.h"

#include <cstdlib>

namespace {

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

bool ReadsAsNumber(const std::string& t)
{
    if (t.empty()) return false;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size();
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

std::string InPageWords(std::string line, const std::vector<std::pair<std::string, std::string>>& names)
{
    const std::string program = "tarno-cli: ";
    if (StartsWith(line, program)) line.erase(0, program.size());
    const std::string help = "; see tarno-cli --help";
    if (line.size() >= help.size() && line.compare(line.size() - help.size(), help.size(), help) == 0)
        line.erase(line.size() - help.size());
    // "Could not convert: --until = 1000,abc": the values the user gave, and
    // the first that is not a number.
    const std::string convert = "Could not convert: ";
    if (StartsWith(line, convert)) {
        const size_t eq = line.find(" = ", convert.size());
        if (eq != std::string::npos) {
            const std::string option = line.substr(convert.size(), eq - convert.size());
            std::string given = line.substr(eq + 3);
            std::string bad = given;
            size_t from = 0;
            for (;;) {
                const size_t comma = given.find(',', from);
                const std::string piece = given.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                if (!ReadsAsNumber(piece)) {
                    bad = piece;
                    break;
                }
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            line = option + ": \"" + bad + "\" is not a number";
        }
    }
    for (const auto& [from, to] : names) ReplaceAll(line, from, to);
    return line;
}
