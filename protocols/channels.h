#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A channel is named by its offset in kbps from the low end of a band; every
// channel is 64 kbps wide, so offset / 64 indexes a plain array.
template <typename T>
class ChannelMap {
public:
    void Clear(size_t channels) { m_v.assign(channels, Cell{}); }
    T& operator[](int32_t channel)
    {
        const size_t i = static_cast<size_t>(channel / 64);
        if (i >= m_v.size()) m_v.resize(i + 1, Cell{});
        return m_v[i].value;
    }

private:
    // A struct, so that bool gets real references (no std::vector<bool>).
    struct Cell {
        T value{};
    };
    std::vector<Cell> m_v;
};

// A draw 0 .. 32767 turned into a channel number 0 .. maxchan.
int32_t ChannelNumberOf(int32_t draw, int32_t maxchan);
// One draw of the shared generator turned into a channel number.
int32_t DrawChannelNumber(int32_t maxchan);
