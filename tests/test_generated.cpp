// Experiments drawn from the field table and the axis keys: every task of
// replication 0 gives what tarno-cli run gives on the point's scenario, made
// by the experiment's rules from the files alone, with that run length.
#include <gtest/gtest.h>

#include <sstream>

#include "casegen.h"
#include "clifixture.h"

namespace {

using casegen::Json;

class Generated : public clitest::Cli {
protected:
    // At most `points` points of the experiment are run by themselves.
    void ExpectTasksAreRuns(const Json& experiment, const Json& scenario, const std::string& label, uint64_t points)
    {
        Write("scenario.json", scenario.dump());
        const std::string raw = Path("raw.jsonl");
        std::filesystem::remove(raw);
        const clitest::Result sweep = Run("sweep " + Write("e.json", experiment.dump()) + " --jobs 1 --out " + raw);
        ASSERT_LE(sweep.status, 1) << label << ": " << sweep.err << experiment.dump();
        std::istringstream lines(Read(raw));
        uint64_t checked = 0;
        for (std::string line; std::getline(lines, line) && checked < points;) {
            const Json task = Json::parse(line);
            if (task["replication"] != 0) continue;
            ++checked;
            const Json point = casegen::PointScenario(experiment, scenario, task["point"].get<uint64_t>());
            const std::string stats = Path("stats.jsonl");
            std::filesystem::remove(stats);
            const clitest::Result run = Run("run " + Write("point.json", point.dump()) + " --stats " + stats);
            ASSERT_LE(run.status, 1) << label << ": " << run.err << point.dump();
            const Json s = Json::parse(Read(stats));
            EXPECT_EQ(task["length"], point["runs"][0]) << label;
            // A refused task's measures are all 0, where a refused run's stats
            // line keeps the allocation made before the refusal.
            for (const char* k :
                 {"error", "time", "attempted", "attemptedbytes", "sent", "sentbytes", "maxpackets", "maxbytes", "allocated"})
                if (task["error"].is_null() || std::string(k) != "allocated") {
                    EXPECT_EQ(task[k], s[k]) << label << ", task " << task["task"] << ", " << k << "\n  point "
                                             << point.dump();
                }
        }
        EXPECT_GT(checked, 0u) << label;
    }
};

TEST_F(Generated, EveryAxisKeyGivesTheRunOfItsPointsScenario)
{
    const Json scenario = casegen::AxisScenario();
    for (const casegen::AxisCase& a : casegen::AxisCases()) ExpectTasksAreRuns(a.experiment, scenario, a.name, 2);
}

TEST_F(Generated, DrawnExperimentsGiveTheRunsOfTheirPointsScenarios)
{
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const casegen::Case c = casegen::DrawCase(seed);
        ExpectTasksAreRuns(c.experiment, c.scenario, "case seed " + std::to_string(seed), 3);
    }
}

}  // namespace
