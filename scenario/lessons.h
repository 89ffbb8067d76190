#pragma once
// Lessons: a scenario or an experiment with a text that quotes figures of its
// run. The index (lessons.json) lists them; a text names each measured
// figure as {{name}}, and the index says where the figure comes from and
// what it reads. Standard C++ and nlohmann/json only, no Qt.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scenario/experiment.h"

// One figure a lesson's text quotes.
struct LessonFigure {
    std::string name;     // as written in the text: {{name}}
    std::string measure;  // a summary column, or a measure of a stats line
    // Experiment lessons: the point, every axis key to one of its values.
    nlohmann::ordered_json at = nlohmann::ordered_json::object();
    // Scenario lessons: the run (from 1), and sources first to last (from 0)
    // when the measure is taken over some of the sources only.
    int64_t run = 1;
    std::optional<std::pair<int64_t, int64_t>> sources;
    int digits = 1;     // decimals of the value, as printf's "%.*f"
    std::string value;  // the figure as the text shows it
};

enum class LessonKind { kExperiment, kScenario };

struct Lesson {
    std::string id;  // letters, digits and '-': the page's link is index.html#lesson=ID
    std::string title;
    LessonKind kind = LessonKind::kExperiment;
    std::string file;  // the experiment or scenario, in the index's folder
    std::string text;  // the Markdown text, in the same folder
    std::string summary;
    std::vector<LessonFigure> figures;  // in the index's order
};

// Reads and checks the index's text: every key known and of its type, ids
// unique, file names plain names in the folder, figure names as the text
// writes them. Nothing, with one line in error, when something is wrong.
std::optional<std::vector<Lesson>> ParseLessonIndex(const std::string& text, std::string& error);
// The same on a file; errors start with the file name.
std::optional<std::vector<Lesson>> ReadLessonIndex(const std::string& path, std::string& error);

// The names of the {{name}} placeholders of a text, in order, repeats kept.
std::vector<std::string> FigurePlaceholders(const std::string& text);
// The text with every placeholder replaced by its figure's value; a name the
// lesson does not define is left as written and listed in unknown.
std::string FillFigures(const std::string& text, const Lesson& lesson, std::vector<std::string>* unknown = nullptr);

// A figure's value as the text shows it: printf's "%.*f" in the C locale.
std::string FormatFigure(double value, int digits);
// The value lies exactly halfway between two texts of that many digits, where
// rounding rules differ (printf rounds to even, JavaScript's toFixed up).
bool FigureIsTie(double value, int digits);

// The figure measured: from the summary CSV of the lesson's experiment, or
// from the stats lines `tarno-cli run --stats` wrote for its scenario.
// Nothing, with error set, when the figure names what the run does not have.
std::optional<double> FigureFromSummary(const Experiment& experiment, const std::string& summaryCsv,
                                        const LessonFigure& figure, std::string& error);
std::optional<double> FigureFromStats(const std::string& statsJsonl, const LessonFigure& figure, std::string& error);
