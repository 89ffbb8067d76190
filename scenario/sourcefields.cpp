#include "sourcefields.h"

#include <algorithm>
#include <cmath>

#include "jsoninput.h"
#include "sources/datasource.h"

using nlohmann::json;

namespace {

// The order decides the message: a value that is not valid at all gets the simpler reason, and
// only a valid one is tested for gaps that are too long. nullptr means accepted, as
// SourceField::refusal expects.
const char* LambdaRefusal(double lambda)
{
    if (!IsValidLambda(lambda)) return "must be above 0";
    if (!GapsAreFinite(lambda)) return "must be large enough that every gap is a finite time";
    return nullptr;
}

const char* StreamDelayRefusal(double packets)
{
    if (!IsValidStreamDelay(packets)) return "must be 0 or more";
    if (!StreamDelayIsFinite(packets)) return "must be small enough that the delay is a finite time";
    return nullptr;
}

const char* ProbabilityRefusal(double p)
{
    if (!(p >= 0 && p <= 1)) return "must be from 0 to 1";
    return nullptr;
}

SourceField Flag(const char* key, bool byDefault, bool ScenarioSource::*member)
{
    // All defaults but text share one double, so a flag is stored as 1.0 or 0.0 and the
    // constructor turns it back with != 0.
    SourceField f{key, FieldKind::kFlag, false, 0, 0, byDefault ? 1.0 : 0.0, nullptr, nullptr,
                  member, nullptr, nullptr, nullptr};
    return f;
}

SourceField Integer(const char* key, int64_t lo, int64_t hi, int32_t byDefault, int32_t ScenarioSource::*member)
{
    // A double holds every int32_t exactly, so the default survives the way there and back.
    SourceField f{key,    FieldKind::kInteger, false,   lo, hi, static_cast<double>(byDefault), nullptr, nullptr,
                  nullptr, member,             nullptr, nullptr};
    return f;
}

SourceField Number(const char* key, double byDefault, const char* (*refusal)(double), double ScenarioSource::*member)
{
    SourceField f{key, FieldKind::kNumber, false, 0, 0, byDefault, nullptr, refusal, nullptr, nullptr, member, nullptr};
    return f;
}

SourceField Text(const char* key, const char* byDefault, std::string ScenarioSource::*member)
{
    SourceField f{key, FieldKind::kText, false, 0, 0, 0, byDefault, nullptr, nullptr, nullptr, nullptr, member};
    return f;
}

SourceField ReservationOnly(SourceField f)
{
    // This only marks the row. Reading, setting and checking a field here do not look at the mark,
    // so a caller that cares whether the entry is a reservation has to test it.
    f.reservationOnly = true;
    return f;
}

// The defaults are those a person gets: the scenario file's when a key is
// left out, and the desktop's Add dialogs'. A reservation source fresh from
// its constructor holds probability 0 until its creator sets one.
const std::vector<SourceField>& Table()
{
    static const std::vector<SourceField> fields = {
        Integer("count", 1, kMaxEntryCount, 1, &ScenarioSource::count),
        Number("lambda", 0.1, LambdaRefusal, &ScenarioSource::lambda),
        Flag("slotted", false, &ScenarioSource::slotted),
        Flag("alpha", false, &ScenarioSource::alpha),
        Integer("packet_length", kMinPacketLength, kMaxPacketLength, 8192, &ScenarioSource::packetLength),
        Text("protocol", "default", &ScenarioSource::protocol),
        ReservationOnly(Number("reserve_prob", 0.02, ProbabilityRefusal, &ScenarioSource::reserveProb)),
        ReservationOnly(
            Integer("stream_length", kMinStreamLength, kMaxStreamLength, 10, &ScenarioSource::streamLength)),
        ReservationOnly(Number("stream_delay", 4.0, StreamDelayRefusal, &ScenarioSource::streamDelay)),
    };
    return fields;
}

std::string Describe(const json& v) { return JsonKind(v, true); }

}  // namespace

std::string IntegerRangeRefusal(const std::string& at, int64_t lo, int64_t hi, const std::string& given)
{
    return at + ": must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + given;
}

// ---- the scenario file's readers of one value

std::string ReadScenarioText(const json& v, const std::string& where)
{
    if (!v.is_string()) throw InputFault{where + ": must be a string, not " + Describe(v)};
    return v.get<std::string>();
}

bool ReadScenarioFlag(const json& v, const std::string& where)
{
    if (!v.is_boolean()) throw InputFault{where + ": must be true or false, not " + Describe(v)};
    return v.get<bool>();
}

double ReadScenarioNumber(const json& v, const std::string& where)
{
    if (!v.is_number()) throw InputFault{where + ": must be a number, not " + Describe(v)};
    const double d = v.get<double>();
    // The message leaves the value out, because the JSON library writes a number that is not
    // finite as null.
    if (!std::isfinite(d)) throw InputFault{where + ": must be a finite number"};
    return d;
}

int64_t ReadScenarioInteger(const json& v, const std::string& where, int64_t lo, int64_t hi)
{
    // The JSON type decides, not the value: 5.0 is a floating-point number and is refused even
    // where 5 would do.
    if (!v.is_number_integer()) throw InputFault{IntegerRangeRefusal(where, lo, hi, Describe(v))};
    // A large unsigned value has to be caught before the signed read below, where
    // 18446744073709551615 would turn into -1 and be tested as that. The cast of hi keeps its
    // value only when hi is 0 or more.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
        throw InputFault{IntegerRangeRefusal(where, lo, hi, v.dump())};
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) throw InputFault{IntegerRangeRefusal(where, lo, hi, v.dump())};
    return i;
}

// ---- the table

ScenarioSource::ScenarioSource()
{
    // The type stays empty for the caller to fill in. The other members have no initial value of
    // their own, so a member added to the struct without a row in the table would be left
    // uninitialized.
    for (const SourceField& f : Table()) {
        switch (f.kind) {
        case FieldKind::kFlag: this->*f.flag = f.byDefault != 0; break;
        case FieldKind::kInteger: this->*f.integer = static_cast<int32_t>(f.byDefault); break;
        case FieldKind::kNumber: this->*f.number = f.byDefault; break;
        case FieldKind::kText: this->*f.text = f.textByDefault; break;
        }
    }
}

const std::vector<SourceField>& SourceFields() { return Table(); }

const SourceField* FindSourceField(const std::string& key)
{
    // The key must match exactly. "type" has no row, so it gives nullptr like an unknown key.
    for (const SourceField& f : Table())
        if (key == f.key) return &f;
    return nullptr;
}

bool NumberHolds(const char* key, double value)
{
    const SourceField* f = FindSourceField(key);
    return f && f->kind == FieldKind::kNumber && std::isfinite(value) && !(f->refusal && f->refusal(value));
}

FieldValue ReadSourceField(const SourceField& f, const json& v, const std::string& at)
{
    // Just the member for the field's kind is filled; the others keep the defaults of FieldValue.
    // The same field must therefore be passed on to SetSourceField.
    FieldValue out;
    switch (f.kind) {
    case FieldKind::kFlag: out.flag = ReadScenarioFlag(v, at); break;
    case FieldKind::kInteger: out.integer = ReadScenarioInteger(v, at, f.lo, f.hi); break;
    case FieldKind::kText: out.text = ReadScenarioText(v, at); break;
    case FieldKind::kNumber:
        out.number = ReadScenarioNumber(v, at);
        // The rule sees finite numbers only, since ReadScenarioNumber has thrown on the rest. A
        // field without a rule, such as reserve_prob, takes any finite number at this point.
        if (const char* why = f.refusal ? f.refusal(out.number) : nullptr)
            throw InputFault{at + ": " + why + ", not " + v.dump()};
        break;
    }
    return out;
}

void SetSourceField(ScenarioSource& entry, const SourceField& f, const FieldValue& value)
{
    switch (f.kind) {
    case FieldKind::kFlag: entry.*f.flag = value.flag; break;
    // Nothing is checked here and the cast narrows, so the value should come from ReadSourceField
    // for the same field; for count that means 1 to 1000.
    case FieldKind::kInteger: entry.*f.integer = static_cast<int32_t>(value.integer); break;
    case FieldKind::kNumber: entry.*f.number = value.number; break;
    case FieldKind::kText: entry.*f.text = value.text; break;
    }
}

// Flags and texts have no bounds, so for them the answer is always empty.
std::string CheckSourceField(const ScenarioSource& entry, const SourceField& f, const std::string& at)
{
    if (f.kind == FieldKind::kInteger) {
        const int32_t i = entry.*f.integer;
        if (i < f.lo || i > f.hi) return IntegerRangeRefusal(at, f.lo, f.hi, std::to_string(i));
    } else if (f.kind == FieldKind::kNumber) {
        const double d = entry.*f.number;
        if (!std::isfinite(d)) return at + ": must be a finite number";
        // Going through json prints the number as the reader's message does, -1 as -1.0 for
        // example.
        if (const char* why = f.refusal ? f.refusal(d) : nullptr) return at + ": " + why + ", not " + json(d).dump();
    }
    return std::string();
}

bool SameParameters(const ScenarioSource& a, const ScenarioSource& b)
{
    if (a.type != b.type) return false;
    for (const SourceField& f : Table()) {
        // The count is recognized by its member pointer, not its key. Fields of other kinds hold a
        // null pointer there and so never match.
        if (f.integer == &ScenarioSource::count) continue;
        bool same = true;
        switch (f.kind) {
        case FieldKind::kFlag: same = a.*f.flag == b.*f.flag; break;
        case FieldKind::kInteger: same = a.*f.integer == b.*f.integer; break;
        case FieldKind::kNumber: same = a.*f.number == b.*f.number; break;
        case FieldKind::kText: same = a.*f.text == b.*f.text; break;
        }
        // Numbers are compared exactly, without a tolerance, and reservation fields count even for
        // two plain "poisson" entries. One difference in either keeps the entries apart.
        if (!same) return false;
    }
    return true;
}
