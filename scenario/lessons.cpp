/*
 * Reads an index of lessons from JSON, puts their quoted figures into lesson text, and works the
 * same figures out again from results. ReadLessonIndex passes the text to ParseLessonIndex, which
 * builds each lesson through ParseLesson and ParseFigure; these throw InputFault at the first
 * problem, and CatchInputFaults turns it into the error string. FillFigures inserts the value
 * stored in the index and computes nothing. FigureFromSummary and FigureFromStats find the number
 * behind a figure in an experiment's CSV or a scenario's stats lines, for FormatFigure to round to
 * the figure's digits.
 */
#include "scenario/lessons.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/runsession.h"
#include "core/simulation.h"
#include "scenario/inputfile.h"
#include "scenario/jsoninput.h"
#include "scenario/summarytable.h"
#include "scenario/task.h"

using json = nlohmann::ordered_json;

namespace {

// The index is small; anything near this is not an index.
constexpr size_t kMaxIndexBytes = 1 << 20;
constexpr int kMaxDigits = 6;

// Marked noreturn so that callers such as Need can use the checked value straight after the test,
// with no return on the failing path.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw InputFault{where + ": " + what}; }

// Explicit ranges keep the answer independent of the locale and well defined for negative char
// values, which isalnum is not.
bool IsIdChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    // Strictly longer, so a name that is nothing but the suffix doesn't count.
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The measures of a stats line a scenario lesson may quote: those of an
// experiment's raw line, then the stats line's own totals.
const char* const kSourceMeasures[] = {"delivered", "dropped", "retransmitted", "mean_delay_ms"};
// The first three are computed in FigureFromStats from byte totals; the rest are read from the
// line under these very names. A new derived measure therefore needs a branch there as well as an
// entry here.
const char* const kRunMeasures[] = {"throughput_pct", "offered_pct", "throughput_kbps", "time",       "attempted",
                                    "attemptedbytes", "sent",        "sentbytes",       "maxpackets", "maxbytes",
                                    "allocated"};

template <size_t N>
bool OneOf(const std::string& s, const char* const (&names)[N])
{
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

bool IsSummaryColumn(const std::string& m)
{
    if (m == "replications" || m == "errors") return true;
    // Each summary measure stands for two columns: the mean under its own name and the interval
    // under that name with _ci95 added.
    for (const char* n : kSummaryMeasures)
        if (m == n || m == std::string(n) + "_ci95") return true;
    return false;
}

// Callers make sure that o is an object before asking. The result refers into o, so it must not
// outlive it.
const json& Need(const json& o, const char* key, const std::string& where)
{
    const auto it = o.find(key);
    if (it == o.end()) Fail(where, std::string("\"") + key + "\" is missing");
    return *it;
}

std::string NeedString(const json& o, const char* key, const std::string& where, bool allowEmpty = false)
{
    const json& v = Need(o, key, where);
    if (!v.is_string()) Fail(where, std::string("\"") + key + "\" must be a string, not " + JsonKind(v, false));
    std::string s = v.get<std::string>();
    if (s.empty() && !allowEmpty) Fail(where, std::string("\"") + key + "\" is empty");
    return s;
}

int64_t NeedInteger(const json& v, const std::string& where, const char* key, int64_t lo, int64_t hi)
{
    // The order matters. A value above INT64_MAX is caught while still unsigned, because
    // get<int64_t> would wrap it: 18446744073709551615 would come out as -1 and could pass a range
    // that allows it. A number written as 3.0 is a float to the library and is refused.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) ||
        v.get<int64_t>() < lo || v.get<int64_t>() > hi)
        Fail(where, std::string("\"") + key + "\" must be an integer " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not " + QuoteForMessage(v.dump(), 40));
    return v.get<int64_t>();
}

// A file beside the index: a plain name, nothing that leaves the folder.
std::string NeedFileName(const json& o, const char* key, const char* suffix, const std::string& where)
{
    const std::string f = NeedString(o, key, where);
    // f[0] exists because NeedString refuses an empty string. The leading-dot test turns away
    // hidden files, and the separator test covers both slash styles whatever the platform.
    if (f.find_first_of("/\\") != std::string::npos || f[0] == '.' || !EndsWith(f, suffix))
        Fail(where, std::string("\"") + key + "\" must be a file name in the lessons' folder ending in " + suffix +
                        ", not " + QuoteForMessage(f, 60));
    return f;
}

LessonFigure ParseFigure(const std::string& name, const json& f, LessonKind kind, const std::string& where)
{
    LessonFigure fig;
    fig.name = name;
    if (!f.is_object()) Fail(where, "must be an object, not " + JsonKind(f, false));
    // Unknown keys are refused before anything is read, so a misspelt optional key such as
    // "source" gives an error instead of being silently ignored.
    for (const auto& [key, v] : f.items()) {
        (void)v;
        static const char* const known[] = {"measure", "at", "run", "sources", "digits", "value"};
        if (!OneOf(key, known)) Fail(where, "unknown key " + QuoteForMessage(key, 40));
    }
    fig.measure = NeedString(f, "measure", where);
    fig.value = NeedString(f, "value", where);
    fig.digits = static_cast<int>(NeedInteger(Need(f, "digits", where), where, "digits", 0, kMaxDigits));
    // The two kinds locate their number differently: an experiment figure by axis values in "at",
    // a scenario figure by run and sources. Each branch refuses the other's keys, so a figure
    // never carries a location that would go unused.
    if (kind == LessonKind::kExperiment) {
        if (f.contains("run") || f.contains("sources"))
            Fail(where, "\"run\" and \"sources\" belong to figures of scenario lessons");
        if (!IsSummaryColumn(fig.measure))
            Fail(where, "\"measure\" " + QuoteForMessage(fig.measure, 40) + " is not a column of the summary");
        // Only the shape is checked here. Whether the axes and values exist can't be known until
        // FigureFromSummary has the experiment.
        const json& at = Need(f, "at", where);
        if (!at.is_object()) Fail(where, "\"at\" must be an object, not " + JsonKind(at, false));
        fig.at = at;
        return fig;
    }
    if (f.contains("at")) Fail(where, "\"at\" belongs to figures of experiment lessons");
    if (f.contains("run")) fig.run = NeedInteger(f["run"], where, "run", 1, 1000000);
    const bool perSource = OneOf(fig.measure, kSourceMeasures);
    if (!perSource && !OneOf(fig.measure, kRunMeasures))
        Fail(where, "\"measure\" " + QuoteForMessage(fig.measure, 40) + " is not a measure of a stats line");
    if (f.contains("sources")) {
        if (!perSource) Fail(where, "\"sources\" applies only to delivered, dropped, retransmitted and mean_delay_ms");
        const json& s = f["sources"];
        if (!s.is_array() || s.size() != 2) Fail(where, "\"sources\" must be [first, last]");
        const int64_t a = NeedInteger(s[0], where, "sources", 0, 9999);
        // Using a as the lower bound keeps the pair in order: [3, 2] is refused and [3, 3] means
        // one source. Both ends count from 0 and are included.
        const int64_t b = NeedInteger(s[1], where, "sources", a, 9999);
        fig.sources = std::make_pair(a, b);
    }
    return fig;
}

Lesson ParseLesson(const json& l, const std::string& where)
{
    if (!l.is_object()) Fail(where, "must be an object, not " + JsonKind(l, false));
    for (const auto& [key, v] : l.items()) {
        (void)v;
        static const char* const known[] = {"id", "title", "kind", "file", "text", "summary", "figures"};
        if (!OneOf(key, known)) Fail(where, "unknown key " + QuoteForMessage(key, 40));
    }
    Lesson lesson;
    lesson.id = NeedString(l, "id", where);
    // Checked before the id goes into other messages, which can then carry it without quoting.
    for (char c : lesson.id)
        if (!IsIdChar(c))
            Fail(where, "\"id\" must be lower-case letters, digits and '-', not " + QuoteForMessage(lesson.id, 40));
    // From here on a message names the lesson by its id as well as its position.
    const std::string at = where + " (\"" + lesson.id + "\")";
    lesson.title = NeedString(l, "title", at);
    // Settled before the figures are parsed, since ParseFigure depends on it; keys are looked up
    // by name, so their order in the file doesn't matter.
    const std::string kind = NeedString(l, "kind", at);
    if (kind == "experiment")
        lesson.kind = LessonKind::kExperiment;
    else if (kind == "scenario")
        lesson.kind = LessonKind::kScenario;
    else
        Fail(at, "\"kind\" must be \"experiment\" or \"scenario\", not " + QuoteForMessage(kind, 40));
    lesson.file = NeedFileName(l, "file", ".json", at);
    lesson.text = NeedFileName(l, "text", ".md", at);
    lesson.summary = NeedString(l, "summary", at);
    if (l.contains("figures")) {
        const json& figs = l["figures"];
        if (!figs.is_object()) Fail(at, "\"figures\" must be an object, not " + JsonKind(figs, false));
        for (const auto& [name, f] : figs.items()) {
            // The same character test as FindPlaceholder uses. A name with any other character, or
            // an empty one, could never be matched by a placeholder in the text.
            bool plain = !name.empty();
            for (char c : name) plain = plain && IsNameChar(c);
            if (!plain) Fail(at, "figure name " + QuoteForMessage(name, 40) + " must be letters, digits and '_'");
            lesson.figures.push_back(ParseFigure(name, f, lesson.kind, at + ", figure \"" + name + "\""));
        }
    }
    return lesson;
}

// Splits at newlines and drops a trailing CR, so "a\r\nb\n" gives "a" and "b". A blank line in
// between is kept and holds its place, which matters because FigureFromStats picks a run by line
// position.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Anything that isn't a number, including the null that stands in for a missing key, counts as 0.
double Number(const json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// JSON text from outside, refused past the readers' nesting limit.
json ParseLimited(const std::string& text)
{
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
        if (depth > kMaxJsonDepth)
            throw InputFault{"nested more than " + std::to_string(kMaxJsonDepth) + " levels deep"};
        return true;
    });
}

}  // namespace

std::optional<std::vector<Lesson>> ParseLessonIndex(const std::string& text, std::string& error)
{
    return CatchInputFaults<std::vector<Lesson>>("the lessons' index", 160, error, [&] {
        const json j = ParseLimited(text);
        if (!j.is_object()) throw InputFault{"the index must be an object with \"lessons\""};
        for (const auto& [key, v] : j.items()) {
            (void)v;
            if (key != "lessons") throw InputFault{"unknown key " + QuoteForMessage(key, 40)};
        }
        const json& list = Need(j, "lessons", "the index");
        if (!list.is_array()) throw InputFault{"\"lessons\" must be an array, not " + JsonKind(list, false)};
        std::vector<Lesson> lessons;
        for (size_t i = 0; i < list.size(); ++i) {
            Lesson l = ParseLesson(list[i], "lessons[" + std::to_string(i) + "]");
            // Compares against the lessons already accepted, so it is the later of two equal ids
            // that gets the error.
            for (const Lesson& other : lessons)
                if (other.id == l.id)
                    throw InputFault{"lessons[" + std::to_string(i) + "]: id \"" + l.id + "\" is taken"};
            lessons.push_back(std::move(l));
        }
        return lessons;
    });
}

std::optional<std::vector<Lesson>> ReadLessonIndex(const std::string& path, std::string& error)
{
    std::string text;
    if (!ReadInputFile(path, kMaxIndexBytes, text, error)) return std::nullopt;
    // An empty result means no NUL was found, and the parse below runs only then.
    error = FindNulByte(text);
    std::optional<std::vector<Lesson>> lessons;
    if (error.empty()) lessons = ParseLessonIndex(text, error);
    // Only faults found in the text get the path put in front; ReadInputFile's own messages
    // already start with it.
    if (!lessons) error = QuotedPath(path) + ": " + error;
    return lessons;
}

namespace {

// The first {{name}} at or after from: where it starts, with the end of its
// name in nameEnd; npos when there is none.
size_t FindPlaceholder(const std::string& text, size_t from, size_t& nameEnd)
{
    // A failed match moves on by one character, not two, so an extra brace does no harm: in
    // "{{{a}}" the try at 0 fails and the one at 1 finds a.
    for (size_t p = text.find("{{", from); p != std::string::npos; p = text.find("{{", p + 1)) {
        size_t e = p + 2;
        while (e < text.size() && IsNameChar(text[e])) ++e;
        // At least one name character is required, so "{{}}" is plain text. At the end of the text
        // compare sees an empty piece and simply doesn't match.
        if (e > p + 2 && text.compare(e, 2, "}}") == 0) {
            nameEnd = e;
            return p;
        }
    }
    return std::string::npos;
}

}  // namespace

std::vector<std::string> FigurePlaceholders(const std::string& text)
{
    std::vector<std::string> names;
    size_t e = 0;
    // Resumes after the closing braces, two past the end of the name. Names come in text order,
    // and one used twice is listed twice.
    for (size_t p = FindPlaceholder(text, 0, e); p != std::string::npos; p = FindPlaceholder(text, e + 2, e))
        names.push_back(text.substr(p + 2, e - p - 2));
    return names;
}

std::string FillFigures(const std::string& text, const Lesson& lesson, std::vector<std::string>* unknown)
{
    std::string out;
    size_t from = 0, e = 0;
    // Copies lazily: from marks the first character not yet written to out. Inserted values are
    // not searched again, so braces inside a value stay as they are.
    for (size_t p = FindPlaceholder(text, 0, e); p != std::string::npos; p = FindPlaceholder(text, e + 2, e)) {
        const std::string name = text.substr(p + 2, e - p - 2);
        const LessonFigure* fig = nullptr;
        for (const LessonFigure& f : lesson.figures)
            if (f.name == name) fig = &f;
        if (!fig) {
            if (unknown) unknown->push_back(name);
            // from stays put, so the unknown placeholder is copied unchanged with the next piece.
            // With only y known as "5", "a {{x}} b {{y}}" becomes "a {{x}} b 5".
            continue;
        }
        out.append(text, from, p - from);
        out += fig->value;
        from = e + 2;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string FormatFigure(double value, int digits)
{
    // Roomy enough for any finite double at kMaxDigits: a sign, 309 digits, the point, 6 decimals
    // and the closing NUL make 318 characters.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return buf;
}

bool FigureIsTie(double value, int digits) { return IsDecimalTie(value, digits); }

std::optional<double> FigureFromSummary(const Experiment& x, const std::string& csv, const LessonFigure& fig,
                                        std::string& error)
{
    // The point: every axis at one of its values, row-major.
    uint64_t point = 0;
    for (const ExperimentAxis& a : x.axes) {
        const auto it = fig.at.find(a.key);
        if (it == fig.at.end()) {
            error = "\"at\" gives no value of the axis \"" + a.key + "\"";
            return std::nullopt;
        }
        // The lookup compares JSON values, not their text, so 2 in the index matches 2.0 on the
        // axis. The conversion is needed because the figure is held as ordered_json and the axis
        // as plain json.
        size_t j = 0;
        while (j < a.values.size() && a.values[j] != nlohmann::json(*it)) ++j;
        if (j == a.values.size()) {
            error = "the axis \"" + a.key + "\" has no value " + QuoteForMessage(it->dump(), 40);
            return std::nullopt;
        }
        // The last axis varies fastest. With axes of 3 and 4 values and positions 2 and 1, point
        // goes from 0 to 0 * 3 + 2 = 2 and then to 2 * 4 + 1 = 9.
        point = point * a.values.size() + j;
    }
    // The loop above asks only for the axes it knows, so a name in "at" that belongs to none would
    // pass unnoticed without this second check.
    for (const auto& [key, v] : fig.at.items()) {
        (void)v;
        bool axis = false;
        for (const ExperimentAxis& a : x.axes) axis = axis || a.key == key;
        if (!axis) {
            error = "\"at\" names " + QuoteForMessage(key, 40) + ", which is no axis of the experiment";
            return std::nullopt;
        }
    }
    // Read as the chart reads a summary.
    std::string why;
    const std::optional<SummaryTable> table = ReadSummaryCsv(csv, why);
    if (!table) {
        error = "the summary does not read: " + why;
        return std::nullopt;
    }
    const std::string& name = fig.measure;
    // The suffix is five characters long and something must stand before it. It chooses the ci95
    // cells of the measure whose name is left once it is cut off.
    const bool interval = name.size() > 5 && name.compare(name.size() - 5, 5, "_ci95") == 0;
    const int measure = table->Measure(interval ? name.substr(0, name.size() - 5) : name);
    if (measure < 0) {
        error = "the summary has no column \"" + name + "\"";
        return std::nullopt;
    }
    // The point number is used directly as a row index, so the rows must be in point order, with
    // none left out before this one.
    if (point >= table->rows.size()) {
        error = "the summary has no row for point " + std::to_string(point);
        return std::nullopt;
    }
    const std::optional<double>& v = (interval ? table->rows[point].ci95 : table->rows[point].mean)[measure];
    // An empty cell is reported as an error and not taken for 0, which would look like a real
    // result.
    if (!v) {
        error = "the summary's \"" + name + "\" of point " + std::to_string(point) + " is empty";
        return std::nullopt;
    }
    return *v;
}

std::optional<double> FigureFromStats(const std::string& jsonl, const LessonFigure& fig, std::string& error)
{
    const std::vector<std::string> lines = Lines(jsonl);
    // Runs count from 1, so run 1 is lines[0]. Testing for less than 1 first keeps the cast to
    // size_t from turning a negative number into a huge one.
    if (fig.run < 1 || static_cast<size_t>(fig.run) > lines.size()) {
        error = "there is no stats line of run " + std::to_string(fig.run);
        return std::nullopt;
    }
    json s;
    try {
        s = ParseLimited(lines[static_cast<size_t>(fig.run - 1)]);
    } catch (const json::exception& e) {
        error = "the stats line of run " + std::to_string(fig.run) + " does not read: " + JsonFaultText(e);
        return std::nullopt;
    } catch (const InputFault& f) {
        error = "the stats line of run " + std::to_string(fig.run) + " does not read: " + f.message;
        return std::nullopt;
    }
    // is_object comes first because value() throws on anything else, outside the try above. A line
    // without "sources" passes and is treated as having none.
    if (!s.is_object() || !s.value("sources", json::array()).is_array()) {
        error = "the stats line of run " + std::to_string(fig.run) + " is not a stats line";
        return std::nullopt;
    }
    const std::string& m = fig.measure;
    if (m == "throughput_pct" || m == "offered_pct" || m == "throughput_kbps") {
        // As the run's statistics compute them for an experiment's raw line.
        CRunStats stats;
        stats.m_sentbytes = Number(s.value("sentbytes", json()));
        stats.m_attemptedbytes = Number(s.value("attemptedbytes", json()));
        stats.m_maxbytes = Number(s.value("maxbytes", json()));
        if (m == "throughput_pct") return stats.SentPercent();
        if (m == "offered_pct") return stats.OfferedPercent();
        return stats.ThroughputKbps(Number(s.value("allocated", json())));
    }
    if (!OneOf(m, kSourceMeasures)) {
        // Unlike the byte totals above, a missing total is an error here, since it is the figure
        // itself.
        if (!s.contains(m) || !s[m].is_number()) {
            error = "the stats line of run " + std::to_string(fig.run) + " has no number \"" + m + "\"";
            return std::nullopt;
        }
        return s[m].get<double>();
    }
    const json sources = s.value("sources", json::array());
    // Without "sources" in the figure the range covers every source. An empty list gives last =
    // -1, so the loop doesn't run and the result is 0.
    int64_t first = 0, last = static_cast<int64_t>(sources.size()) - 1;
    if (fig.sources) {
        first = fig.sources->first;
        last = fig.sources->second;
        // Testing last is enough for a parsed figure, because ParseFigure keeps 0 <= first <=
        // last.
        if (last >= static_cast<int64_t>(sources.size())) {
            error = "run " + std::to_string(fig.run) + " has " + std::to_string(sources.size()) + " sources, not " +
                    std::to_string(last + 1);
            return std::nullopt;
        }
    }
    // The mean delay as the raw line has it, the sources' delay sums being
    // their mean delays times what they delivered.
    double sum = 0, delivered = 0;
    for (int64_t i = first; i <= last; ++i) {
        const json& src = sources[static_cast<size_t>(i)];
        if (!src.is_object()) {
            error = "source " + std::to_string(i) + " of run " + std::to_string(fig.run) + " is not an object";
            return std::nullopt;
        }
        const double d = Number(src.value("delivered", json()));
        delivered += d;
        // Weights each source's mean by its deliveries: 10 packets at 2 ms and 30 at 4 ms give (20
        // + 120) / 40 = 3.5 ms, where a plain average of the two means would give 3.
        if (m == "mean_delay_ms")
            sum += Number(src.value("avgdelay", json())) * d;
        else
            sum += Number(src.value(m, json()));
    }
    // With nothing delivered the mean is given as 0 instead of dividing by zero. The other
    // measures are plain sums over the range.
    if (m == "mean_delay_ms") return delivered > 0 ? sum / delivered : 0.0;
    return sum;
}
