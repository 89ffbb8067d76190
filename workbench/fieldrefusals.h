#pragma once
// What the source dialogs say of a value they refuse, on the desktop and on
// the page alike; the checks themselves are in sourcefields.h.

// Values that would break simulated time.
extern const char* const kLambdaRefused;
extern const char* const kPacketLengthRefused;
extern const char* const kStreamLengthRefused;
extern const char* const kStreamDelayRefused;
extern const char* const kReserveProbRefused;
// Values in range whose derived times (a gap, a stream's delay) would not be finite.
extern const char* const kLambdaGapRefused;
extern const char* const kStreamDelayTimeRefused;
