// The extended-precision type the spline, the FFT and the import compute in:
// the x87's own 80-bit long double where the compiler has it, and otherwise,
// or when built with MORLIX_SOFT_EXTENDED, our portable type with the very
// same rounding. Both give the same bytes.
#pragma once

#include <cfloat>
#include <cmath>

#if defined(MORLIX_SOFT_EXTENDED) || LDBL_MANT_DIG != 64 || !(defined(__x86_64__) || defined(__i386__))
#include "SoftExtendedU.h"
#define MORLIX_EXTENDED_IS_SOFT 1
using TExtended = TSoftExtended;
#else
using TExtended = long double;
#endif

// A value rounded to a double's precision and held in the extended type
// again, as a double stored and read back would be; ours by ADL, which
// skips the trip through the double's bits.
inline long double RoundedToDouble(long double v) { return static_cast<double>(v); }

// The square root in either type: std::sqrt for long double, ours by ADL.
template <typename Ext>
Ext ExtSqrt(const Ext& x)
{
    using std::sqrt;
    return sqrt(x);
}
