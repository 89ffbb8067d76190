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
                  &CSimulation::m_defaultprotocol, &CSimulation::m_protocolcount);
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

std::string RoundTripTextByPrintf(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const std::string sign = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return sign + "0";

    // The fewest significant digits that read back. The nearest string of
    // that many digits may fall just outside the double's rounding interval
    // where the interval is lopsided (at a power of two) while its neighbour
    // on the wide side lies inside: so both neighbours are tried too.
    std::string digits;
    int exponent = 0;
    for (int precision = 1; precision <= 17 && digits.empty(); ++precision) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
        const char* e = std::strchr(buf, 'e');
        std::string nearest;
        for (const char* c = buf; c != e; ++c)
            if (*c != '.') nearest += *c;
        const int nearestExponent = std::atoi(e + 1);
        auto readsBack = [&](const std::string& d, int exp) {
            const std::string text = d.substr(0, 1) + "." + d.substr(1) + "e" + std::to_string(exp);
            return std::strtod(text.c_str(), nullptr) == magnitude;
        };
        if (readsBack(nearest, nearestExponent)) {
            digits = nearest;
            exponent = nearestExponent;
            break;
        }
        for (int step : {-1, 1}) {
            // The neighbour one unit away in the last digit, carried or borrowed.
            std::string d = nearest;
            int exp = nearestExponent;
            int i = static_cast<int>(d.size()) - 1;
            if (step > 0) {
                while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
                if (i < 0) {
                    d.insert(d.begin(), '1');
                    d.pop_back();
                    ++exp;
                } else {
                    ++d[static_cast<size_t>(i)];
                }
            } else {
                while (i >= 0 && d[static_cast<size_t>(i)] == '0') d[static_cast<size_t>(i--)] = '9';
                if (i < 0) continue;
                --d[static_cast<size_t>(i)];
                if (d[0] == '0') {
                    d.erase(d.begin());
                    d.push_back('9');
                    --exp;
                }
            }
            if (readsBack(d, exp)) {
                digits = d;
                exponent = exp;
                break;
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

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
    return sign + (scientific.size() < fixed.size() ? scientific : fixed);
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

void CErrorMessage::Show() const { theRunControl.Shell().MessageBox(m_text); }
