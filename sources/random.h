#pragma once
#include <cstdint>

// The one process-wide linear congruential generator. It starts at state 1
// and is never reseeded, so every program start repeats the same sequence.
class CRandomGenerator {
public:
    // A whole number 0 .. 32767: bits 16..30 of the new state.
    int32_t Draw()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFFu);
    }
    // What the next Draw will give, without drawing it.
    int32_t PeekDraw() const { return static_cast<int32_t>(((m_state * 214013u + 2531011u) >> 16) & 0x7FFFu); }
    // (draw + 1) / 32767, capped at 1: a number in (0, 1].
    double Uniform() { return UniformOf(Draw()); }

    static double UniformOf(int32_t draw)
    {
        double u = static_cast<double>(draw + 1) * (1.0 / 32767.0);
        return u > 1.0 ? 1.0 : u;
    }

    uint32_t State() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }

private:
    uint32_t m_state = 1;
};

extern CRandomGenerator theRandom;
