// The height of a harmonic's bar: 34 times the logarithm of its power to
// base 20, formed in extended precision and truncated toward zero; 0 when the
// power is not above 0.
#pragma once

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

// In the build's extended type: the x87's logl on x86, ours elsewhere.
int BarHeight(double power);

// Ours, in the portable type: a natural logarithm within a few units in the
// last place of the 64-bit significand, then the very steps of the x87 path.
// It gives the x87's heights for every power: away from whole numbers the
// two logarithms' errors cannot reach one; near them, every double is
// checked against the x87 by the tests.
int PortableBarHeight(double power);
// 34 ln p / ln 20 before the truncation, for the tests' error bound.
TSoftExtended PortableHeightValue(double power);

}  // namespace bars
