#pragma once
// A scenario's source entry and the one table of its fields: which keys an
// entry has, of what kind, within which bounds, with which default, and
// which only a reservation source has. The scenario reader, writer and
// check, the experiment's axes and the desktop's key lists all read it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

inline constexpr const char* kPoissonType = "poisson";
inline constexpr const char* kReservePoissonType = "reserve_poisson";

// How many sources one entry may make.
inline constexpr int32_t kMaxEntryCount = 1000;

struct ScenarioSource {
    ScenarioSource();  // every field at its default in the table

    bool IsReservation() const { return type == kReservePoissonType; }

    std::string type;  // "poisson" or "reserve_poisson"; a file must name it
    int32_t count;
    double lambda;
    bool slotted;
    bool alpha;
    int32_t packetLength;
    std::string protocol;
    double reserveProb;
    int32_t streamLength;
    double streamDelay;
};

enum class FieldKind { kFlag, kInteger, kNumber, kText };

struct SourceField {
    const char* key;
    FieldKind kind;
    bool reservationOnly;  // only a "reserve_poisson" entry has it
    int64_t lo, hi;        // kInteger: the accepted range
    double byDefault;      // kFlag (0 or 1), kInteger and kNumber
    const char* textByDefault;
    // kNumber: a finite value's refusal ("must be above 0"), or nullptr.
    const char* (*refusal)(double);
    // The entry's member of the field's kind; the others are null.
    bool ScenarioSource::*flag;
    int32_t ScenarioSource::*integer;
    double ScenarioSource::*number;
    std::string ScenarioSource::*text;
};

// Every key of an entry but "type", in the order a file is written.
const std::vector<SourceField>& SourceFields();
// The field of that key, or nullptr.
const SourceField* FindSourceField(const std::string& key);

// Whether the table accepts a finite number as the value of the number
// field of that key: a dialog asks it what a file is asked.
bool NumberHolds(const char* key, double value);

// One value of a field, as an entry holds it.
struct FieldValue {
    bool flag = false;
    int64_t integer = 0;
    double number = 0;
    std::string text;
};

// The refusal of an integer out of its range or not an integer at all:
// "AT: must be an integer from LO to HI, not GIVEN".
std::string IntegerRangeRefusal(const std::string& at, int64_t lo, int64_t hi, const std::string& given);

// Reads v as the field's value by its kind, bounds and rule; a refusal
// throws InputFault (jsoninput.h) with the scenario file's message, naming at.
FieldValue ReadSourceField(const SourceField& field, const nlohmann::json& v, const std::string& at);
void SetSourceField(ScenarioSource& entry, const SourceField& field, const FieldValue& value);

// Writes the entry's value of the field under its key.
template <typename Json>
void PutSourceField(Json& out, const ScenarioSource& entry, const SourceField& field)
{
    switch (field.kind) {
    case FieldKind::kFlag: out[field.key] = entry.*field.flag; break;
    case FieldKind::kInteger: out[field.key] = entry.*field.integer; break;
    case FieldKind::kNumber: out[field.key] = entry.*field.number; break;
    case FieldKind::kText: out[field.key] = entry.*field.text; break;
    }
}

// What the reader says of the entry's value of the field, named `at`
// ("sources[2].lambda: must be above 0, not -1.0"); empty when it holds.
std::string CheckSourceField(const ScenarioSource& entry, const SourceField& field, const std::string& at);

// Every parameter but the count is the same.
bool SameParameters(const ScenarioSource& a, const ScenarioSource& b);
