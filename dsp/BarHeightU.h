// The height of a harmonic's bar: 34 times the logarithm of its power to
// base 20, truncated toward zero; 0 when the power is not above 0. Read
// exactly: ln p and ln 20 each rounded to nearest to a 64-bit significand,
// their quotient rounded the same way, 34 times it rounded the same way, then
// truncated. One height for every power, on every processor.
#pragma once

#include "ExtendedU.h"
#include "SoftExtendedU.h"

namespace bars {

// Toward zero, in either type.
inline int TruncatedToInt(long double v) { return static_cast<int>(v); }
int TruncatedToInt(const TSoftExtended& v);

// The steps after the logarithms, once for both types: q = ln p / ln 20 and
// 34 q, each held in extended precision, then truncated toward zero.
template <typename Ext>
int HeightFrom(const Ext& lnPower, const Ext& ln20)
{
    const Ext q = lnPower / ln20;
    return TruncatedToInt(Ext(34.0) * q);
}

// A fast logarithm puts 34 ln p / ln 20 within a few units in the last place
// of its 64-bit significand (under 5e-15 for |y| < 8500). Where it lies this
// close to a whole number other than 0, that error could decide the
// truncation, and the height is worked out exactly instead.
constexpr double kDecisionBand = 1e-14;

// The height from the correctly rounded logarithm: slow, for the few powers
// the fast paths cannot decide, and for the tests.
int ExactBarHeight(double power);

// In the build's extended type: the x87's logl on x86, ours elsewhere, with
// the exact height inside the band.
int BarHeight(double power);

// Ours, in the portable type: a natural logarithm within a few units in the
// last place, with the exact height inside the band.
int PortableBarHeight(double power);
// The fast paths' 34 ln p / ln 20 before the truncation, so that the tests
// can check that the band holds their error.
TSoftExtended PortableHeightValue(double power);
#ifndef MORLIX_EXTENDED_IS_SOFT
long double X87HeightValue(double power);
#endif

}  // namespace bars
