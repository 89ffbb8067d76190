#include "simulation.h"

#include <cmath>
#include <cstdio>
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

void CErrorMessage::Show() const { theRunControl.Shell().MessageBox(m_text); }
