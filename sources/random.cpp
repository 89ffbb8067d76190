/*
 * Defines the process-wide generator that the traffic sources draw from.
 */
#include "random.h"

CRandomGenerator theRandom;
