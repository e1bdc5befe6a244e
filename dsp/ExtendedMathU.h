// What the extended type lacks beside its four operations and its square
// root: signs and zeros, rounding to a whole number, pi, the sine and cosine
// and the angle of a point. Each is written once over the type, from those
// operations alone, so that the x87's long double and our portable type give
// the very same bits, and no mathematical library decides a last bit.
#pragma once

#include "ExtendedU.h"
#include "SoftExtendedU.h"

#include <cstdint>

namespace ext_math {

inline bool IsZero(long double v) { return v == 0; }
inline bool IsZero(const TSoftExtended& v) { return v.IsZero(); }
inline bool IsNegative(long double v) { return v < 0; }
inline bool IsNegative(const TSoftExtended& v) { return v.Sign && !v.IsZero(); }

template <typename Ext>
bool Less(const Ext& a, const Ext& b)
{
    return IsNegative(a - b);
}

template <typename Ext>
Ext Abs(const Ext& v)
{
    return IsNegative(v) ? -v : v;
}

// Pi, and pi / 2 as a double and a double's tail: their sum is pi / 2 to
// about 107 bits, which keeps a reduced argument exact to its last bit.
constexpr double kHalfPiHigh = 1.5707963267948966192;
constexpr double kHalfPiLow = 6.123233995736766036e-17;

// Pi rounded to the type's 64 bits (the sum of two doubles that hold it to
// 107 bits, rounded once).
template <typename Ext>
Ext Pi()
{
    return Ext(2) * (Ext(kHalfPiHigh) + Ext(kHalfPiLow));
}

// The nearest whole number, halves away from zero, for |v| < 2^62: adding
// 2^63 rounds to a whole number (halves to even), and the remainder, exact,
// tells a half apart.
template <typename Ext>
std::int64_t RoundHalfAway(const Ext& v)
{
    const bool negative = IsNegative(v);
    const Ext a = negative ? -v : v;
    const Ext big(9223372036854775808.0);
    const Ext whole = (a + big) - big;
    const Ext rest = a - whole;  // within -1/2 .. 1/2, exactly
    Ext r = whole;
    if (IsZero(rest - Ext(0.5))) r = whole + Ext(1);
    const auto n = static_cast<std::int64_t>(static_cast<double>(r));
    return negative ? -n : n;
}

namespace detail {

// 1 / (k (k + 1)) and 1 / (2k + 1), each rounded once, for the series below.
template <typename Ext>
struct TSeries {
    static constexpr int kSineTerms = 12, kAtanTerms = 16;
    Ext factorial[2 * kSineTerms + 2];  // [k] = 1 / (k (k + 1))
    Ext odd[kAtanTerms];                // [k] = 1 / (2k + 1)
    TSeries()
    {
        for (int k = 1; k < 2 * kSineTerms + 2; ++k) factorial[k] = Ext(1) / Ext(k * (k + 1));
        for (int k = 0; k < kAtanTerms; ++k) odd[k] = Ext(1) / Ext(2 * k + 1);
    }
};

template <typename Ext>
const TSeries<Ext>& Series()
{
    static const TSeries<Ext> series;
    return series;
}

}  // namespace detail

// sin x and cos x for |x| <= 4 pi. The argument is reduced by the nearest
// multiple of pi / 2 (the multiple of the double exact, the tail's product
// too, so one rounding), and the Taylor series of each, nested, taken to
// x^23 / 23! on |r| <= pi / 4, where the next term is below 2^-80.
template <typename Ext>
void SinCos(const Ext& x, Ext& s, Ext& c)
{
    const auto& k = detail::Series<Ext>().factorial;
    const std::int64_t q = RoundHalfAway(x / Ext(kHalfPiHigh));
    const Ext qe(static_cast<double>(q));
    const Ext r = (x - qe * Ext(kHalfPiHigh)) - qe * Ext(kHalfPiLow);
    const Ext r2 = r * r;
    Ext sr(1), cr(1);
    for (int n = 2 * detail::TSeries<Ext>::kSineTerms; n >= 2; n -= 2) {
        sr = Ext(1) - r2 * k[n] * sr;      // 1 - r^2 / (n (n+1)) (...)
        cr = Ext(1) - r2 * k[n - 1] * cr;  // 1 - r^2 / ((n-1) n) (...)
    }
    sr = r * sr;
    switch (static_cast<int>(((q % 4) + 4) % 4)) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
    }
}

// The angle of the point (x, y), within (-pi, pi]: a zero y with a negative
// x is pi, whatever the zero's sign; (0, 0) is 0. atan of z, the smaller
// over the larger of |x| and |y|: above tan(pi / 8), pi / 4 + atan((z - 1) /
// (z + 1)); the argument then halved once by atan w = 2 atan(w / (1 +
// sqrt(1 + w^2))), below tan(pi / 16), and the series taken to w^31.
template <typename Ext>
Ext Atan2(const Ext& y, const Ext& x)
{
    if (IsZero(y)) return IsNegative(x) ? Pi<Ext>() : Ext(0);
    if (IsZero(x)) return IsNegative(y) ? -(Pi<Ext>() / Ext(2)) : Pi<Ext>() / Ext(2);
    const Ext ax = Abs(x), ay = Abs(y);
    const bool steep = Less(ax, ay);
    const Ext z = steep ? ax / ay : ay / ax;
    const bool upper = Less(Ext(0.41421356237309504880), z);
    Ext w = upper ? (z - Ext(1)) / (z + Ext(1)) : z;
    w = w / (Ext(1) + ExtSqrt(Ext(1) + w * w));
    const auto& odd = detail::Series<Ext>().odd;
    const Ext w2 = w * w;
    Ext sum = odd[detail::TSeries<Ext>::kAtanTerms - 1];
    for (int n = detail::TSeries<Ext>::kAtanTerms - 2; n >= 0; --n) sum = odd[n] - w2 * sum;
    Ext a = Ext(2) * (w * sum);
    if (upper) a = Pi<Ext>() / Ext(4) + a;
    if (steep) a = Pi<Ext>() / Ext(2) - a;
    if (IsNegative(x)) a = Pi<Ext>() - a;
    return IsNegative(y) ? -a : a;
}

}  // namespace ext_math
