#pragma once
#include <cstdint>

// Colours are 32-bit values with red in the low byte, then green, then blue.
inline constexpr uint32_t TarnoRgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

inline constexpr uint32_t kDefaultEventColour = TarnoRgb(152, 245, 115);
inline constexpr uint32_t kReservationColour = TarnoRgb(255, 255, 128);

enum : int32_t {
    kEventArrival = 1,
    kEventDelivery = 3,
    kEventProtocol = 4,
    // Carrier sense: a station that waited listens to the band again.
    kEventSense = 5,
    // Collision detection: every station now hears the transmission.
    kEventAcquired = 6,
};

// The name of an event kind as a person reads it; "?" for any other number.
inline const char* EventKindName(int32_t type)
{
    switch (type) {
    case kEventArrival: return "arrival";
    case kEventDelivery: return "delivery";
    case kEventProtocol: return "end of transmission";
    case kEventSense: return "carrier sense";
    case kEventAcquired: return "channel acquired";
    default: return "?";
    }
}

// One scheduled event. Held by value: the queue copies it in and out.
struct CSimEvent {
    uint32_t m_colour = kDefaultEventColour;
    int32_t m_type = 0;
    double m_time = 0.0;
    int32_t m_source = 0;
    uint32_t m_flags = 0;
    int32_t m_bwlow = 0;
    int32_t m_bwhigh = 0;
    double m_created = 0.0;
    double m_duration = 0.0;
};
