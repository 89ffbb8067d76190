#include "workbench/fieldrefusals.h"

const char* const kLambdaRefused = "Lambda must be a number above 0.";
const char* const kPacketLengthRefused = "PacketLength must be a whole number from 1 to 2147483.";
const char* const kStreamLengthRefused = "Stream Length must be a whole number from 0 to 1000000.";
const char* const kStreamDelayRefused = "Initial Stream delay must be a number, 0 or more.";
const char* const kReserveProbRefused = "Reserv. Packet prob. must be a number from 0 to 1.";
const char* const kLambdaGapRefused = "Lambda must be large enough that every gap between packets is a finite time.";
const char* const kStreamDelayTimeRefused = "Initial Stream delay must be small enough to be a finite time.";
