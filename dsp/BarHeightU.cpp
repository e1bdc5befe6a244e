#include "BarHeightU.h"

#include "ExtendedU.h"
#include "SoftExtendedU.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>

namespace bars {

namespace {

// ln 2 and ln 20 as the x87 holds them (logl(2), logl(20)): 64-bit significands.
const TSoftExtended kLn2 = TSoftExtended::FromParts(false, -1, 0xb17217f7d1cf79acULL);
const TSoftExtended kLn20 = TSoftExtended::FromParts(false, 1, 0xbfba13db9f1c8a82ULL);

// ln x for a positive, finite double x: x = m 2^k with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172, by its series.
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

// Powers whose height our logarithm alone would put on the other side of a
// whole number than the x87's does: within a few units in the last place of
// one, the two logarithms' last bits decide.
struct TKnownHeight {
    double power;
    int height;
};
constexpr TKnownHeight kX87Heights[] = {
#include "BarHeightTable.inc"
};

}  // namespace

// Toward zero, as the x87's conversion to int in the native path.
int TruncatedToInt(const TSoftExtended& v)
{
    if (v.IsZero() || v.Exp < 0) return 0;
    const auto whole = static_cast<std::int64_t>(v.Mant >> (63 - v.Exp));  // |v| < 2^31 here
    return static_cast<int>(v.Sign ? -whole : whole);
}

TSoftExtended PortableHeightValue(double power) { return TSoftExtended(34.0) * (Log(power) / kLn20); }

int PortableBarHeight(double power)
{
    if (!(power > 0)) return 0;
    const auto known = std::lower_bound(std::begin(kX87Heights), std::end(kX87Heights), power,
                                        [](const TKnownHeight& k, double p) { return k.power < p; });
    if (known != std::end(kX87Heights) && known->power == power) return known->height;
    return HeightFrom(Log(power), kLn20);
}

int BarHeight(double power)
{
#ifdef MORLIX_EXTENDED_IS_SOFT
    return PortableBarHeight(power);
#else
    if (!(power > 0)) return 0;
    return HeightFrom(std::log(static_cast<long double>(power)), std::log(20.0L));
#endif
}

}  // namespace bars
