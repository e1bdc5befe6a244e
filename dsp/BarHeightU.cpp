#include "BarHeightU.h"

#include "ExtendedU.h"
#include "RoundedLogU.h"
#include "SoftExtendedU.h"

#include <cmath>
#include <cstdint>

namespace bars {

namespace {

// ln 2 and ln 20 rounded to nearest to 64-bit significands (the tests check
// both against MPFR).
const TSoftExtended kLn2 = TSoftExtended::FromParts(false, -1, 0xb17217f7d1cf79acULL);
const TSoftExtended kLn20 = TSoftExtended::FromParts(false, 1, 0xbfba13db9f1c8a82ULL);

// ln x for a positive, finite double x, within a few units in the last
// place: x = m 2^k with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh s with
// s = (m - 1) / (m + 1), |s| < 0.172, by its series.
TSoftExtended Log(double x)
{
    int k = 0;
    double m = std::frexp(x, &k);  // x = m 2^k, m in [1/2, 1): exact
    if (m < 0.70710678118654752) {
        m *= 2;
        --k;
    }
    const TSoftExtended one(1.0);
    const TSoftExtended s = (TSoftExtended(m) - one) / (TSoftExtended(m) + one);
    const TSoftExtended s2 = s * s;
    // Horner from the far end: 1 + s2/3 + s2^2/5 + ... + s2^13/27.
    TSoftExtended sum = TSoftExtended(1.0) / TSoftExtended(27);
    for (int j = 25; j >= 1; j -= 2) sum = TSoftExtended(1.0) / TSoftExtended(j) + s2 * sum;
    const TSoftExtended lnm = TSoftExtended(2.0) * s * sum;
    return TSoftExtended(k) * kLn2 + lnm;
}

// The fast value's truncation, unless it lies within the band of a whole
// number where a jump happens (every one but 0).
template <typename Ext>
int Decided(const Ext& y, double power)
{
    const double whole = std::nearbyint(static_cast<double>(y));
    if (whole != 0 && std::fabs(static_cast<double>(y - Ext(whole))) <= kDecisionBand) return ExactBarHeight(power);
    return TruncatedToInt(y);
}

}  // namespace

// Toward zero, as the x87's conversion to int in the native path.
int TruncatedToInt(const TSoftExtended& v)
{
    if (v.IsZero() || v.Exp < 0) return 0;
    const auto whole = static_cast<std::int64_t>(v.Mant >> (63 - v.Exp));  // |v| < 2^31 here
    return static_cast<int>(v.Sign ? -whole : whole);
}

int ExactBarHeight(double power)
{
    if (!(power > 0)) return 0;
    return HeightFrom(rounded_log::Log(power), kLn20);
}

TSoftExtended PortableHeightValue(double power) { return TSoftExtended(34.0) * (Log(power) / kLn20); }

int PortableBarHeight(double power)
{
    if (!(power > 0)) return 0;
    return Decided(PortableHeightValue(power), power);
}

#ifndef MORLIX_EXTENDED_IS_SOFT
long double X87HeightValue(double power)
{
    return 34.0L * (std::log(static_cast<long double>(power)) / std::log(20.0L));
}
#endif

int BarHeight(double power)
{
#ifdef MORLIX_EXTENDED_IS_SOFT
    return PortableBarHeight(power);
#else
    if (!(power > 0)) return 0;
    return Decided(X87HeightValue(power), power);
#endif
}

}  // namespace bars
