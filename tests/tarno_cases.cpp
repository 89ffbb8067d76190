// Writes the generated cases as files, for the scripts that run them with
// more than one build of tarno-cli:
//   tarno-cases case SEED DIR   scenario.json, experiment.json and until
//                               (the run's --until options) of case SEED
//   tarno-cases axes DIR        scenario.json and one NAME.json experiment
//                               per axis key; prints the names
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "casegen.h"

namespace {

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "tarno-cases: cannot write %s\n", path.c_str());
    return false;
}

std::string Text(const casegen::Json& j) { return j.dump() + "\n"; }

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "case" && argc == 4) {
            const casegen::Case c = casegen::DrawCase(std::strtoull(argv[2], nullptr, 10));
            const std::string dir = argv[3];
            std::string until;
            for (double ms : c.until) until += "--until " + casegen::Json(ms).dump() + " ";
            return Write(dir + "/scenario.json", Text(c.scenario)) && Write(dir + "/experiment.json", Text(c.experiment)) &&
                           Write(dir + "/until", until + "\n")
                       ? 0
                       : 1;
        }
        if (command == "axes" && argc == 3) {
            const std::string dir = argv[2];
            if (!Write(dir + "/scenario.json", Text(casegen::AxisScenario()))) return 1;
            for (const casegen::AxisCase& a : casegen::AxisCases()) {
                if (!Write(dir + "/" + a.name + ".json", Text(a.experiment))) return 1;
                std::printf("%s\n", a.name.c_str());
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarno-cases: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: tarno-cases case SEED DIR | tarno-cases axes DIR\n");
    return 2;
}
