#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "carriersense.h"
#include "protocols/protocolmanager.h"
#include "simevent.h"
#include "transmittime.h"

class CDataSource;

// A run can serve this many sources: the size of the protocol manager's table.
inline constexpr int32_t kMaxServedSources = 100;

class CRunStats {
public:
    virtual ~CRunStats() = default;

    // The throughput of a run; each figure is 0 while the capacity it is
    // divided by is. Both capacity figures grow with the clock from the
    // first handled event on and are 0 before it (maxpackets is maxbytes /
    // 1024, and no event time is small enough for one alone to round to 0).
    // kbps: allocated x sentbytes / maxbytes, multiplied first (the
    // statistics window, an experiment's throughput_kbps).
    double ThroughputKbps(double allocated) const { return m_maxbytes != 0 ? allocated * m_sentbytes / m_maxbytes : 0.0; }
    // kbps the automation reports, by packets: allocated x sent / maxpackets.
    double PacketThroughputKbps(int32_t allocated) const
    {
        return m_maxpackets != 0 ? allocated * m_sent / m_maxpackets : 0.0;
    }
    // A throughput as a percentage of the allocation; 0 without one.
    static double PercentOfAllocation(double kbps, int32_t allocated)
    {
        return allocated != 0 ? (kbps * 100) / allocated : 0.0;
    }
    // 100 x sentbytes / maxbytes, and the same of the attempts (retries
    // included): an experiment's throughput_pct and offered_pct.
    double SentPercent() const { return m_maxbytes != 0 ? 100.0 * m_sentbytes / m_maxbytes : 0.0; }
    double OfferedPercent() const { return m_maxbytes != 0 ? 100.0 * m_attemptedbytes / m_maxbytes : 0.0; }

    double m_attempted = 0;
    double m_attemptedbytes = 0;
    double m_sent = 0;
    double m_sentbytes = 0;
    double m_maxpackets = 0;
    double m_maxbytes = 0;
};

class CSimulation {
public:
    CSimulation();
    virtual ~CSimulation();

    int32_t m_delay = 0;
    int32_t m_numsources = 0;
    bool m_running = false;
    bool m_paused = false;
    double m_time = 0.0;
    CSimEvent* m_curevent = nullptr;
    // Owns the sources at indices 0 .. m_numsources - 1.
    std::vector<std::unique_ptr<CDataSource>> m_sources;
    CProtocolManager m_protocols;
    CRunStats m_stats;
    int32_t m_bwwidth = 200;
    int32_t m_dswidth = 200;
    int32_t m_dsusec = 10;
    int32_t m_bwusec = 10;
    std::vector<std::string> m_protocolnames{"tdma",    "fdma",   "aloha",  "fhop",   "vcfhop",
                                             "csma",    "csma-1p", "csma-p", "csma-cd"};
    std::string m_defaultprotocol = "none";
    int16_t m_protocolcount = 9;
    // The carrier-sense kinds': how late a station hears another's signal
    // (ms), and the p of p-persistence.
    double m_propagation = kDefaultPropagationMs;
    double m_persistence = kDefaultPersistence;

    void AddSource(std::unique_ptr<CDataSource> source);
    bool RemoveSource(int16_t index);
    void RemoveAllSources();
    void ClearStats();
    // As a fresh process has it: no sources, no run, the default settings.
    void Reset();

    CDataSource* Source(int32_t index) const { return m_sources[static_cast<size_t>(index)].get(); }

    static double TransmitTime(int32_t kbps, int32_t bits) { return ::TransmitTime(kbps, bits); }
    static std::string IntToText(int64_t value);
    static std::string RealToText(double value, int32_t digits);
};

// The value truncated toward zero, as a 64-bit integer: values beyond its
// range saturate at its limits instead of overflowing, and NaN gives 0.
int64_t TruncToInt(double value);

// RealToText, but a trailing decimal point is kept ("1." for 1.0).
std::string RealToTextKeepPoint(double value, int32_t digits);

// The shortest text that reads back as the same double, as std::to_chars
// writes it (fixed or scientific, whichever is shorter; fixed on a tie).
std::string RoundTripText(double value);
// The same text found with printf and strtod alone: what RoundTripText
// uses where the standard library has no floating-point to_chars.
std::string RoundTripTextByPrintf(double value);

class CErrorMessage {
public:
    virtual ~CErrorMessage() = default;
    void SetText(const std::string& text, const std::string& advice = {})
    {
        m_text = text;
        m_advice = advice;
    }
    const std::string& Text() const { return m_text; }
    // What a user can do about it, where there is something to do.
    const std::string& Advice() const { return m_advice; }
    // Shows the stored text (and its advice) through the shell's message box.
    void Show() const;

private:
    std::string m_text;
    std::string m_advice;
};

extern CSimulation theSim;
extern CErrorMessage theInitError;
