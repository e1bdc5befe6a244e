// The natural logarithm of a double, rounded to nearest to a 64-bit
// significand: the one value every processor must agree on. The x87's
// logarithm and the mathematical libraries may differ from it in the last
// bit, and a bar's height near a whole number turns on that bit.
//
// Slow (microseconds): for the few values where a fast logarithm's error
// could matter, not for every call.
#pragma once

#include "SoftExtendedU.h"

namespace rounded_log {

// ln x rounded to nearest, ties to even (no logarithm of a double is a tie
// but ln 1 = 0). x must be positive and finite, or std::domain_error.
TSoftExtended Log(double x);

}  // namespace rounded_log
