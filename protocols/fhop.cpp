/*
 * Turns random draws into channel numbers for the hopping protocols and lays FHOP's members out
 * over 64-kbps channels. Init has to run before any event, because the shared OnEvent reads the
 * start channels and Hop reads the offsets and m_maxchan set here.
 */
#include "fhop.h"

#include <cmath>

#include "core/simulation.h"
#include "sources/datasource.h"
#include "sources/random.h"

int32_t DrawChannelNumber(int32_t maxchan) { return ChannelNumberOf(theRandom.Draw(), maxchan); }

int32_t ChannelNumberOf(int32_t draw, int32_t maxchan)
{
    // 1/32767 rounded to single precision, slightly below 1/32767.
    const double factor = static_cast<double>(1.0f / 32767.0f);
    // With maxchan 3, a draw of 16384 gives about 2.00006 and so channel 2, while the top draw
    // 32767 stays just under 4 and gives 3.
    const double x = static_cast<double>(draw) * factor * static_cast<double>(maxchan + 1);
    const int32_t h = static_cast<int32_t>(std::trunc(x));
    return h > maxchan ? maxchan : h;
}

bool CFhop::Init(double)
{
    if (m_count == 0) return false;
    const size_t channels = static_cast<size_t>(m_bandwidth / 64 + 1);
    m_chanbusy.Clear(channels);
    m_chancollided.Clear(channels);
    m_chanbusyuntil.Clear(channels);
    m_chanoffset.assign(channels, 0);
    int32_t c = 0;
    int32_t j = 0;
    for (int32_t s : m_members) {
        CDataSource* src = Member(s);
        src->m_packettime = CSimulation::TransmitTime(64, 8192);
        src->m_allocation = 64;
        m_sourcechan[s] = c;
        m_chanbusy[c] = false;
        m_chancollided[c] = false;
        m_chanbusyuntil[c] = 0.0;
        if (static_cast<size_t>(j) >= m_chanoffset.size()) m_chanoffset.resize(static_cast<size_t>(j) + 1);
        m_chanoffset[static_cast<size_t>(j)] = c;
        c += 64;
        j += 1;
        // Past the end of the band the layout starts again at channel 0: at 128 kbps the third
        // member shares with the first.
        if (c >= m_bandwidth) {
            c = 0;
            j = 0;
        }
    }
    // Rounded up: five members at two per channel give (5 + 1) / 2 - 1 = 2, so the numbers run
    // from 0 to 2.
    m_maxchan = (m_count + m_pergroup - 1) / m_pergroup - 1;
    return true;
}
