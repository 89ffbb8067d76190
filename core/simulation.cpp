#include "simulation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runcontrol.h"
#include "sources/datasource.h"

CSimulation::CSimulation() { m_sources.reserve(kMaxServedSources); }

CSimulation::~CSimulation() = default;

void CSimulation::AddSource(std::unique_ptr<CDataSource> source)
{
    m_sources.push_back(std::move(source));
    m_numsources = static_cast<int32_t>(m_sources.size());
}

bool CSimulation::RemoveSource(int16_t index)
{
    if (index < 0 || index >= m_numsources) return false;
    m_sources.erase(m_sources.begin() + index);
    m_numsources = static_cast<int32_t>(m_sources.size());
    return true;
}

void CSimulation::RemoveAllSources()
{
    m_sources.clear();
    m_numsources = 0;
}

void CSimulation::ClearStats() { m_stats = CRunStats(); }

namespace {

// Copies the named members: the settings of a fresh object, without its
// sources and protocol instances, which are not copyable.
template <class T, class... M>
void AssignMembers(T& to, const T& from, M T::*... members)
{
    ((to.*members = from.*members), ...);
}

}  // namespace

void CSimulation::Reset()
{
    RemoveAllSources();
    m_protocols.ResetAll();
    ClearStats();
    // The defaults are the member initialisers; a fresh object gives them.
    const CSimulation fresh;
    AssignMembers(*this, fresh, &CSimulation::m_delay, &CSimulation::m_running, &CSimulation::m_paused,
                  &CSimulation::m_time, &CSimulation::m_curevent, &CSimulation::m_bwwidth, &CSimulation::m_dswidth,
                  &CSimulation::m_dsusec, &CSimulation::m_bwusec, &CSimulation::m_protocolnames,
                  &CSimulation::m_defaultprotocol, &CSimulation::m_protocolcount, &CSimulation::m_propagation,
                  &CSimulation::m_persistence);
}

std::string CSimulation::IntToText(int64_t value) { return std::to_string(value); }

int64_t TruncToInt(double value)
{
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775807.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

static std::string FormatReal(double value, int32_t digits, bool keepPoint)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (digits < 1) digits = 1;
    if (digits > 40) digits = 40;

    // The exponent after rounding to the given digits, as %e finds it.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
    std::string e(buf);
    const size_t epos = e.find('e');
    const int exponent = std::atoi(e.c_str() + epos + 1);

    std::string text;
    if (exponent < -1 || exponent > digits - 1) {
        std::string mantissa = e.substr(0, epos);
        if (mantissa.find('.') == std::string::npos) mantissa += '.';
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text = mantissa + ebuf;
    } else {
        std::snprintf(buf, sizeof buf, "%.*f", digits - exponent - 1, value);
        text = buf;
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!keepPoint && !text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string CSimulation::RealToText(double value, int32_t digits) { return FormatReal(value, digits, false); }

std::string RealToTextKeepPoint(double value, int32_t digits) { return FormatReal(value, digits, true); }

namespace {

// A decimal significand and its exponent: digits[0].digits[1...] times ten
// to the exponent, the first digit not zero.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

bool ReadsBack(const DecimalDigits& x, double magnitude)
{
    const std::string text = x.digits.substr(0, 1) + "." + x.digits.substr(1) + "e" + std::to_string(x.exponent);
    return std::strtod(text.c_str(), nullptr) == magnitude;
}

// The nearest string of that many significant digits, as %e writes it.
DecimalDigits NearestDigits(double magnitude, int precision)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
    const char* e = std::strchr(buf, 'e');
    DecimalDigits x;
    for (const char* c = buf; c != e; ++c)
        if (*c != '.') x.digits += *c;
    x.exponent = std::atoi(e + 1);
    return x;
}

// The neighbour one unit away in the last digit, carried or borrowed; false
// where there is none below.
bool StepLastDigit(DecimalDigits& x, int step)
{
    std::string& d = x.digits;
    int i = static_cast<int>(d.size()) - 1;
    if (step > 0) {
        while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.insert(d.begin(), '1');
            d.pop_back();
            ++x.exponent;
        } else {
            ++d[static_cast<size_t>(i)];
        }
        return true;
    }
    while (i >= 0 && d[static_cast<size_t>(i)] == '0') d[static_cast<size_t>(i--)] = '9';
    if (i < 0) return false;
    --d[static_cast<size_t>(i)];
    if (d[0] == '0') {
        d.erase(d.begin());
        d.push_back('9');
        --x.exponent;
    }
    return true;
}

// The fewest significant digits that read back. The nearest string of that
// many digits may fall just outside the double's rounding interval where the
// interval is lopsided (at a power of two) while its neighbour on the wide
// side lies inside: so both neighbours are tried too.
DecimalDigits ShortestDigits(double magnitude)
{
    for (int precision = 1; precision <= 17; ++precision) {
        const DecimalDigits nearest = NearestDigits(magnitude, precision);
        if (ReadsBack(nearest, magnitude)) return nearest;
        for (int step : {-1, 1}) {
            DecimalDigits neighbour = nearest;
            if (StepLastDigit(neighbour, step) && ReadsBack(neighbour, magnitude)) return neighbour;
        }
    }
    return {};
}

// The shorter of the scientific and the fixed notation of those digits.
std::string ShorterNotation(const DecimalDigits& x, double magnitude)
{
    const std::string& digits = x.digits;
    const int exponent = x.exponent;
    const int n = static_cast<int>(digits.size());
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += ebuf;
    std::string fixed;
    if (exponent >= n - 1) {
        // Every string of this length reads back; the closest to the value
        // is its exact integer, which %.0f writes.
        char ibuf[400];
        std::snprintf(ibuf, sizeof ibuf, "%.0f", magnitude);
        fixed = ibuf;
    } else if (exponent >= 0)
        fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<size_t>(exponent + 1));
    else
        fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    return scientific.size() < fixed.size() ? scientific : fixed;
}

}  // namespace

std::string RoundTripTextByPrintf(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const std::string sign = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return sign + "0";
    DecimalDigits shortest = ShortestDigits(magnitude);
    while (shortest.digits.size() > 1 && shortest.digits.back() == '0') shortest.digits.pop_back();
    return sign + ShorterNotation(shortest, magnitude);
}

std::string RoundTripText(double value)
{
#ifdef __cpp_lib_to_chars
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
#else
    return RoundTripTextByPrintf(value);
#endif
}

void CErrorMessage::Show() const
{
    if (m_advice.empty())
        theRunControl.Shell().MessageBox(m_text);
    else
        theRunControl.Shell().MessageBoxWithAdvice(m_text, m_advice);
}
