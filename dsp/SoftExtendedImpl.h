// The operations, inline: they run millions of times in a preview.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>


namespace soft_extended_detail {

// Out of line and cold, so that the arithmetic around them stays small.
[[noreturn, gnu::cold, gnu::noinline]] inline void Refuse(const char* what) { throw std::domain_error(what); }
[[noreturn, gnu::cold, gnu::noinline]] inline void Overflow(const char* what) { throw std::overflow_error(what); }

inline int TopBit(TWideUnsigned m)
{
    const auto high = static_cast<std::uint64_t>(m >> 64);
    return high ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(m));
}

// m >> shift, rounded to nearest, ties to even; `sticky` says that a part
// below m's last bit is not zero.
inline TWideUnsigned ShiftRounded(TWideUnsigned m, int shift, bool sticky)
{
    if (shift <= 0) return m << -shift;
    if (shift > 128) return 0;  // below half of the last place
    if (shift == 128) return (m >> 127) && ((m << 1) != 0 || sticky) ? 1 : 0;
    const TWideUnsigned q = m >> shift;
    const TWideUnsigned rest = m & ((TWideUnsigned(1) << shift) - 1);
    const TWideUnsigned half = TWideUnsigned(1) << (shift - 1);
    const bool up = rest > half || (rest == half && (sticky || (q & 1)));
    return q + (up ? 1 : 0);
}

}  // namespace soft_extended_detail

inline TSoftExtended TSoftExtended::FromParts(bool sign, std::int32_t exp, std::uint64_t mant)
{
    TSoftExtended r;
    r.Sign = sign;
    r.Exp = exp;
    r.Mant = mant;
    return r;
}

[[gnu::always_inline]] inline TSoftExtended::TSoftExtended(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Sign = bits >> 63;
    const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7FF) soft_extended_detail::Refuse("not a finite number");
    if (biased == 0 && fraction == 0) return;  // zero
    std::int32_t e = biased == 0 ? -1022 : biased - 1023;
    if (biased != 0) fraction |= std::uint64_t(1) << 52;
    // Normalise: the top bit of the 64 set (a double's denormal too).
    const int lead = 63 - std::countl_zero(fraction);
    Mant = fraction << (63 - lead);
    Exp = e - (52 - lead);
}

[[gnu::always_inline]] inline TSoftExtended TSoftExtended::Round(bool sign, std::int64_t e, TWideUnsigned m, bool sticky)
{
    if (m == 0) return FromParts(sign, 0, 0);
    // The usual case, a normal result: 64 bits kept, the rest rounded off.
    // (Callers that pass `sticky` always pass more than 64 bits.)
    const int topBit = soft_extended_detail::TopBit(m);
    std::int64_t leading = e + topBit;
    if (leading >= kMinExp) {
        const int shift = topBit - 63;
        std::uint64_t q;
        if (shift <= 0) {
            q = static_cast<std::uint64_t>(m) << -shift;
        } else {
            // Sums and products leave at most 64 bits to round off: all of
            // them in the low word.
            q = static_cast<std::uint64_t>(m >> shift);
            const auto low = static_cast<std::uint64_t>(m);
            const std::uint64_t rest = shift == 64 ? low : low & ((std::uint64_t(1) << shift) - 1);
            const std::uint64_t half = std::uint64_t(1) << (shift - 1);
            if ((rest > half || (rest == half && (sticky || (q & 1)))) && ++q == 0) {
                q = std::uint64_t(1) << 63;  // carried into a new bit
                ++leading;
            }
        }
        if (leading > kMaxExp) soft_extended_detail::Overflow("extended overflow");
        return FromParts(sign, static_cast<std::int32_t>(leading), q);
    }
    // The exponent of the leading bit, and where the last kept bit falls.
    const std::int64_t lead = e + soft_extended_detail::TopBit(m);
    std::int64_t last = lead - 63;
    if (lead < kMinExp) last = std::int64_t(kMinExp) - 63;  // a denormal keeps fewer bits
    TWideUnsigned q = soft_extended_detail::ShiftRounded(m, static_cast<int>(std::min<std::int64_t>(last - e, 200)), sticky);
    if (q >> 64) {  // rounding carried into a new bit
        q >>= 1;
        ++last;
    }
    if (q == 0) return FromParts(sign, 0, 0);
    const std::int64_t top = last + soft_extended_detail::TopBit(q);
    if (top > kMaxExp) soft_extended_detail::Overflow("extended overflow");
    // Normal numbers carry their exponent; denormals stay at the smallest.
    const std::int64_t exp = soft_extended_detail::TopBit(q) == 63 ? top : kMinExp;
    return FromParts(sign, static_cast<std::int32_t>(exp), static_cast<std::uint64_t>(q));
}

[[gnu::always_inline]] inline TSoftExtended operator+(const TSoftExtended& a0, const TSoftExtended& b0)
{
    if (a0.IsZero()) return b0.IsZero() ? TSoftExtended::FromParts(a0.Sign && b0.Sign, 0, 0) : b0;
    if (b0.IsZero()) return a0;
    // The larger magnitude first: normal numbers have their top bit set, and
    // denormals share the smallest exponent, so (Exp, Mant) orders them.
    const bool swap = b0.Exp > a0.Exp || (b0.Exp == a0.Exp && b0.Mant > a0.Mant);
    const TSoftExtended& a = swap ? b0 : a0;
    const TSoftExtended& b = swap ? a0 : b0;
    // 62 guard bits below each; the smaller one shifted into line.
    const TWideUnsigned ma = TWideUnsigned(a.Mant) << 62;
    TWideUnsigned mb = TWideUnsigned(b.Mant) << 62;
    const std::int64_t e = std::int64_t(a.Exp) - 63 - 62;
    const std::int64_t d = std::int64_t(a.Exp) - b.Exp;
    bool sticky = false;
    if (d >= 128) {
        sticky = true;  // b is not zero
        mb = 0;
    } else if (d > 62) {
        sticky = (mb & ((TWideUnsigned(1) << d) - 1)) != 0;
        mb >>= d;
    } else {
        mb >>= d;  // only guard bits go: nothing is lost
    }
    if (a.Sign == b.Sign) return TSoftExtended::Round(a.Sign, e, ma + mb, sticky);
    TWideUnsigned diff = ma - mb;
    if (sticky) --diff;  // the part shifted out lowers the difference below diff
    if (diff == 0 && !sticky) return TSoftExtended::FromParts(false, 0, 0);
    return TSoftExtended::Round(a.Sign, e, diff, sticky);
}

inline TSoftExtended operator-(const TSoftExtended& a, const TSoftExtended& b) { return a + (-b); }

[[gnu::always_inline]] inline TSoftExtended operator*(const TSoftExtended& a, const TSoftExtended& b)
{
    const bool sign = a.Sign != b.Sign;
    if (a.IsZero() || b.IsZero()) return TSoftExtended::FromParts(sign, 0, 0);
    return TSoftExtended::Round(sign, std::int64_t(a.Exp) - 63 + std::int64_t(b.Exp) - 63, TWideUnsigned(a.Mant) * b.Mant,
                                false);
}

namespace soft_extended_detail {
// The significand moved up to bit 63, with its exponent of the last bit.
inline std::pair<std::uint64_t, std::int64_t> Normalised(const TSoftExtended& x)
{
    const int up = std::countl_zero(x.Mant);
    return {x.Mant << up, std::int64_t(x.Exp) - 63 - up};
}
}  // namespace soft_extended_detail

inline TSoftExtended operator/(const TSoftExtended& a, const TSoftExtended& b)
{
    if (b.IsZero()) soft_extended_detail::Refuse("extended division by zero");
    const bool sign = a.Sign != b.Sign;
    if (a.IsZero()) return TSoftExtended::FromParts(sign, 0, 0);
    const auto [ma, ea] = soft_extended_detail::Normalised(a);
    const auto [mb, eb] = soft_extended_detail::Normalised(b);
    // 66 or 67 bits of quotient, and whether anything remains.
    const TWideUnsigned n = TWideUnsigned(ma) << 64;
    TWideUnsigned q = n / mb;
    TWideUnsigned r = n % mb;
    q = (q << 2) | ((r << 2) / mb);
    r = (r << 2) % mb;
    return TSoftExtended::Round(sign, ea - eb - 66, q, r != 0);
}

inline TSoftExtended sqrt(const TSoftExtended& a)
{
    if (a.IsZero()) return a;
    if (a.Sign) soft_extended_detail::Refuse("extended square root of a negative number");
    auto [m, e] = soft_extended_detail::Normalised(a);
    // Make the exponent even: the root of M = m << s lies in [2^63, 2^64).
    const int s = ((e - 63) % 2 == 0) ? 63 : 64;
    TWideUnsigned rem = TWideUnsigned(m) << s;
    TWideUnsigned root = 0;
    TWideUnsigned bit = TWideUnsigned(1) << 126;
    while (bit > rem) bit >>= 2;
    while (bit) {
        if (rem >= root + bit) {
            rem -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // Never a tie: (root + 1/2)^2 is no whole number. Above it when rem > root.
    if (rem > root) ++root;
    return TSoftExtended::Round(false, (e - s) / 2, root, false);
}

[[gnu::always_inline]] inline TSoftExtended::operator double() const
{
    if (IsZero()) return Sign ? -0.0 : 0.0;
    const std::int64_t lastBit = std::int64_t(Exp) - 63;
    const std::int64_t lead = lastBit + (63 - std::countl_zero(Mant));
    // A double keeps 53 bits, or fewer below 2^-1022.
    std::int64_t keep = std::max<std::int64_t>(lead - 52, -1074);
    const std::int64_t shift = keep - lastBit;
    std::uint64_t q;
    if (shift <= 0) {
        q = Mant << -shift;
    } else if (shift >= 64) {
        q = shift == 64 && Mant > (std::uint64_t(1) << 63) ? 1 : 0;  // far below a tie is nothing
    } else {
        q = Mant >> shift;
        const std::uint64_t rest = Mant & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    if (q >> 53) {
        q >>= 1;
        ++keep;
    }
    if ((q >> 52) && keep + 1075 > 2046) soft_extended_detail::Overflow("too large for a double");
    // A normal double: exponent keep + 1075 and the top bit implied; a
    // denormal (keep = -1074): the significand alone.
    std::uint64_t bits = (static_cast<std::uint64_t>(keep + 1074) << 52) + q;
    if (Sign) bits |= std::uint64_t(1) << 63;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
