// The operations, inline: they run millions of times in a preview.
//
// Each has two paths with one result. The inline one takes the usual case,
// normal operands (or a zero) and a normal result, in a few 64-bit steps
// with few branches. The general one, out of line and cold, takes
// denormals, exponents far apart and results near either end of the range;
// when the inline path meets such a case it hands the whole operation over.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>


namespace soft_extended_detail {

// Out of line and cold, so that the arithmetic around them stays small.
[[noreturn, gnu::cold, gnu::noinline]] inline void Refuse(const char* what) { throw std::domain_error(what); }
[[noreturn, gnu::cold, gnu::noinline]] inline void Overflow(const char* what) { throw std::overflow_error(what); }

constexpr std::uint64_t kTopBit = std::uint64_t(1) << 63;
// The bits below a double's 53: zero in every value that came from one.
constexpr std::uint64_t kShortBits = (std::uint64_t(1) << 11) - 1;

// Leading zeros of a word known not to be zero: no test for zero around it.
[[gnu::always_inline]] inline int LeadingZeros(std::uint64_t nonzero) { return __builtin_clzll(nonzero); }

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

// A significand in two words, high's top bit set, whose top bit has the
// exponent `lead`, rounded to its top 64 bits: the significand and its
// exponent, which is not checked.
struct TRounded {
    std::uint64_t Mant;
    std::int64_t Exp;
};
[[gnu::always_inline]] inline TRounded RoundTop(std::int64_t lead, std::uint64_t high, std::uint64_t low)
{
    // Up when low is above half, or at half with high odd: then, and only
    // then, low + 2^63 - 1 + (high & 1) carries out of the word.
    std::uint64_t sum;
    const bool up = __builtin_add_overflow(low, kTopBit - 1 + (high & 1), &sum);
    std::uint64_t q;
    const bool carried = __builtin_add_overflow(high, std::uint64_t(up), &q);  // all ones rounded up
    return {q | (std::uint64_t(carried) << 63), lead + carried};
}

// A significand this path has just normalised: saying so lets the compiler
// drop the same test where the value is used next.
[[gnu::always_inline]] inline std::uint64_t Normal(std::uint64_t mant)
{
    if (!(mant >> 63)) __builtin_unreachable();
    return mant;
}

inline bool InRange(std::int64_t exp) { return exp >= TSoftExtended::kMinExp && exp <= TSoftExtended::kMaxExp; }

// sign * (m + a fraction below its last bit when `sticky`) * 2^e, rounded.
inline TSoftExtended Round(bool sign, std::int64_t e, TWideUnsigned m, bool sticky)
{
    using X = TSoftExtended;
    if (m == 0) return X::FromParts(sign, 0, 0);
    // The exponent of the leading bit, and where the last kept bit falls.
    const std::int64_t lead = e + TopBit(m);
    std::int64_t last = lead - 63;
    if (lead < X::kMinExp) last = std::int64_t(X::kMinExp) - 63;  // a denormal keeps fewer bits
    TWideUnsigned q = ShiftRounded(m, static_cast<int>(std::min<std::int64_t>(last - e, 200)), sticky);
    if (q >> 64) {  // rounding carried into a new bit
        q >>= 1;
        ++last;
    }
    if (q == 0) return X::FromParts(sign, 0, 0);
    const std::int64_t top = last + TopBit(q);
    if (top > X::kMaxExp) Overflow("extended overflow");
    // Normal numbers carry their exponent; denormals stay at the smallest.
    const std::int64_t exp = TopBit(q) == 63 ? top : X::kMinExp;
    return X::FromParts(sign, static_cast<std::int32_t>(exp), static_cast<std::uint64_t>(q));
}

[[gnu::cold, gnu::noinline]] inline TSoftExtended FromDouble(double v)
{
    TSoftExtended r;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    r.Sign = bits >> 63;
    const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7FF) Refuse("not a finite number");
    if (biased == 0 && fraction == 0) return r;  // zero
    std::int32_t e = biased == 0 ? -1022 : biased - 1023;
    if (biased != 0) fraction |= std::uint64_t(1) << 52;
    // Normalise: the top bit of the 64 set (a double's denormal too).
    const int lead = 63 - std::countl_zero(fraction);
    r.Mant = fraction << (63 - lead);
    r.Exp = e - (52 - lead);
    return r;
}

[[gnu::cold, gnu::noinline]] inline double ToDouble(TSoftExtended x)
{
    if (x.IsZero()) return x.Sign ? -0.0 : 0.0;
    const std::int64_t lastBit = std::int64_t(x.Exp) - 63;
    const std::int64_t lead = lastBit + (63 - std::countl_zero(x.Mant));
    // A double keeps 53 bits, or fewer below 2^-1022.
    std::int64_t keep = std::max<std::int64_t>(lead - 52, -1074);
    const std::int64_t shift = keep - lastBit;
    std::uint64_t q;
    if (shift <= 0) {
        q = x.Mant << -shift;
    } else if (shift >= 64) {
        q = shift == 64 && x.Mant > kTopBit ? 1 : 0;  // far below a tie is nothing
    } else {
        q = x.Mant >> shift;
        const std::uint64_t rest = x.Mant & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    if (q >> 53) {
        q >>= 1;
        ++keep;
    }
    if ((q >> 52) && keep + 1075 > 2046) Overflow("too large for a double");
    // A normal double: exponent keep + 1075 and the top bit implied; a
    // denormal (keep = -1074): the significand alone.
    std::uint64_t bits = (static_cast<std::uint64_t>(keep + 1074) << 52) + q;
    if (x.Sign) bits |= std::uint64_t(1) << 63;
    return std::bit_cast<double>(bits);
}

[[gnu::cold, gnu::noinline]] inline TSoftExtended Add(TSoftExtended a0, TSoftExtended b0)
{
    using X = TSoftExtended;
    if (a0.IsZero()) return b0.IsZero() ? X::FromParts(a0.Sign && b0.Sign, 0, 0) : b0;
    if (b0.IsZero()) return a0;
    // The larger magnitude first: normal numbers have their top bit set, and
    // denormals share the smallest exponent, so (Exp, Mant) orders them.
    const bool swap = b0.Exp > a0.Exp || (b0.Exp == a0.Exp && b0.Mant > a0.Mant);
    const X a = swap ? b0 : a0;
    const X b = swap ? a0 : b0;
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
    if (a.Sign == b.Sign) return Round(a.Sign, e, ma + mb, sticky);
    TWideUnsigned diff = ma - mb;
    if (sticky) --diff;  // the part shifted out lowers the difference below diff
    if (diff == 0 && !sticky) return X::FromParts(false, 0, 0);
    return Round(a.Sign, e, diff, sticky);
}

[[gnu::cold, gnu::noinline]] inline TSoftExtended Multiply(TSoftExtended a, TSoftExtended b)
{
    const bool sign = a.Sign != b.Sign;
    if (a.IsZero() || b.IsZero()) return TSoftExtended::FromParts(sign, 0, 0);
    return Round(sign, std::int64_t(a.Exp) - 63 + std::int64_t(b.Exp) - 63, TWideUnsigned(a.Mant) * b.Mant, false);
}

// (high, low) divided by a divisor with its top bit set, high below it:
// quotient and remainder. The spline divides by the same diagonal value
// again and again, so each thread keeps the last divisor's reciprocal and
// divides by multiplying (Moller and Granlund, "Improved division by
// invariant integers", 2011, algorithm 4); a new divisor costs one
// division of words as before.
struct TReciprocal {
    std::uint64_t Divisor = 0;
    std::uint64_t Inverse = 0;  // floor((2^128 - 1) / Divisor) - 2^64
};
inline thread_local TReciprocal lastReciprocal;

inline std::pair<std::uint64_t, std::uint64_t> DivideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor)
{
    TReciprocal& cached = lastReciprocal;
    if (cached.Divisor != divisor) {
        cached.Divisor = divisor;
        cached.Inverse = static_cast<std::uint64_t>(((TWideUnsigned(~divisor) << 64) | ~std::uint64_t(0)) / divisor);
    }
    const TWideUnsigned estimate =
        TWideUnsigned(cached.Inverse) * high + ((TWideUnsigned(high) << 64) | low);
    std::uint64_t q = static_cast<std::uint64_t>(estimate >> 64) + 1;
    std::uint64_t r = low - q * divisor;
    // At most one step down, then, rarely, one up; the first is as likely
    // as not, so it goes through a mask.
    const std::uint64_t down = -std::uint64_t(r > static_cast<std::uint64_t>(estimate));
    q += down;
    r += divisor & down;
    if (r >= divisor) [[unlikely]] {
        ++q;
        r -= divisor;
    }
    return {q, r};
}

// The significand moved up to bit 63, with its exponent of the last bit.
inline std::pair<std::uint64_t, std::int64_t> Normalised(const TSoftExtended& x)
{
    const int up = std::countl_zero(x.Mant);
    return {x.Mant << up, std::int64_t(x.Exp) - 63 - up};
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
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto biased = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
    // A normal double: its 53 bits moved to the top, the leading one made
    // explicit. Zeros, denormals and the rest go the general way.
    if (biased - 1 < 0x7FE) {
        Sign = bits >> 63;
        Exp = static_cast<std::int32_t>(biased) - 1023;
        Mant = (bits << 11) | soft_extended_detail::kTopBit;
    } else if ((bits << 1) == 0) {
        Sign = bits >> 63;  // a zero, common enough to stay here
    } else {
        *this = soft_extended_detail::FromDouble(v);
        // A double's denormal, moved up, leaves these bits zero too; saying
        // so lets the sums below know every converted value is short.
        Mant &= ~soft_extended_detail::kShortBits;
    }
}

namespace soft_extended_detail {
// x + y, or x - y when `minus`: the sign of y turned in passing.
[[gnu::always_inline]] inline TSoftExtended AddSigned(const TSoftExtended& x, const TSoftExtended& y, bool minus)
{
    // Written without branches on the data where it can be, as signs and
    // sizes come in no order the processor could guess: choices go through
    // masks.
    const std::uint64_t mx = x.Mant, my = y.Mant;
    if (static_cast<std::int64_t>(mx & my) >= 0) {
        // Zeros are common (a real signal's imaginary part, a sine of 0) and
        // stay here; denormals go the general way.
        if (my == 0) return mx == 0 ? TSoftExtended::FromParts(x.Sign && (y.Sign != minus), 0, 0) : x;
        if (mx == 0) return minus ? -y : y;
        return Add(x, minus ? -y : y);
    }
    const std::int64_t ex = x.Exp, ey = y.Exp;
    if (((mx | my) & kShortBits) == 0) {
        // Two values of no more than 53 bits, as every double is: when they
        // are close in size, each fits a signed word with its leading bit at
        // 61 (the larger exponent's place) and their exact sum one more, so
        // there is nothing to order, shift out or round.
        const std::int64_t e = std::max(ex, ey);
        const auto dx = static_cast<std::uint64_t>(e - ex), dy = static_cast<std::uint64_t>(e - ey);
        if ((dx | dy) <= 9) {
            const std::int64_t negX = -std::int64_t(x.Sign), negY = -std::int64_t(y.Sign ^ minus);
            const auto vx = static_cast<std::int64_t>((mx >> 2) >> dx), vy = static_cast<std::int64_t>((my >> 2) >> dy);
            const std::int64_t sum = ((vx ^ negX) - negX) + ((vy ^ negY) - negY);
            if (sum == 0) return TSoftExtended::FromParts(false, 0, 0);  // x + (-x) is +0
            const auto negative = static_cast<std::uint64_t>(sum >> 63);
            const std::uint64_t m = (static_cast<std::uint64_t>(sum) ^ negative) - negative;
            const int up = LeadingZeros(m);
            const std::int64_t exp = e + 2 - up;
            if (!InRange(exp)) return Add(x, minus ? -y : y);
            return TSoftExtended::FromParts(negative & 1, static_cast<std::int32_t>(exp), Normal(m << up));
        }
    }
    // Both normal, the smaller no more than 63 places below the larger: then
    // both fit a 128-bit word at once, with a bit free above for a carry,
    // and their sum or difference there is exact.
    const std::int64_t d0 = ex - ey;
    // The larger magnitude first: (Exp, Mant) of y above x's when this,
    // their difference as one two-word number, is negative.
    const std::uint64_t swap = static_cast<std::uint64_t>((d0 - std::int64_t(mx < my)) >> 63);
    const std::uint64_t t = (mx ^ my) & swap;
    const std::uint64_t ma = mx ^ t, mb = my ^ t;
    const std::uint64_t d = (static_cast<std::uint64_t>(d0) ^ swap) - swap;
    if (d >= 64) return Add(x, minus ? -y : y);
    const std::int64_t ea = ex - (d0 & static_cast<std::int64_t>(swap));
    const std::uint64_t sx = x.Sign, differ = sx ^ std::uint64_t(y.Sign) ^ std::uint64_t(minus);
    const bool sign = sx ^ (differ & swap);  // the larger one's, turned when it is a subtracted y
    const std::uint64_t subtract = -differ;
    // a = ma * 2^63, its leading bit at 126 with the exponent ea, and b, mb
    // moved into line and negated when the signs ask, each in two words.
    const std::uint64_t ah = ma >> 1, al = ma << 63;
    const std::uint64_t bh = ((mb >> 1) >> d) ^ subtract, bl = (mb << (63 - d)) ^ subtract;
    std::uint64_t partLow, low;
    const bool carry1 = __builtin_add_overflow(al, bl, &partLow);
    const bool carry2 = __builtin_add_overflow(partLow, subtract & 1, &low);  // a + ~b + 1 is a - b
    const std::uint64_t high = ah + bh + carry1 + carry2;
    if (high == 0) return Add(x, minus ? -y : y);  // cancelled down to a few bits, or to zero
    const int up = LeadingZeros(high);
    const TRounded r = RoundTop(ea + 1 - up, (high << up) | ((low >> 1) >> (63 - up)), low << up);
    if (!InRange(r.Exp)) return Add(x, minus ? -y : y);
    return TSoftExtended::FromParts(sign, static_cast<std::int32_t>(r.Exp), Normal(r.Mant));
}
}  // namespace soft_extended_detail

[[gnu::always_inline]] inline TSoftExtended operator+(const TSoftExtended& x, const TSoftExtended& y)
{
    return soft_extended_detail::AddSigned(x, y, false);
}

[[gnu::always_inline]] inline TSoftExtended operator-(const TSoftExtended& a, const TSoftExtended& b)
{
    return soft_extended_detail::AddSigned(a, b, true);
}

[[gnu::always_inline]] inline TSoftExtended operator*(const TSoftExtended& a, const TSoftExtended& b)
{
    using namespace soft_extended_detail;
    if (((a.Mant & b.Mant) >> 63) == 0) {
        if (a.IsZero() || b.IsZero()) return TSoftExtended::FromParts(a.Sign != b.Sign, 0, 0);
        return Multiply(a, b);  // a denormal
    }
    if ((a.Mant == kTopBit) | (b.Mant == kTopBit)) {
        // A power of two (a constant 2, a twiddle of 1, the FFT's 1/N): the
        // other significand as it is, the exponents added.
        const std::int64_t exp = std::int64_t(a.Exp) + b.Exp;
        if (InRange(exp)) return TSoftExtended::FromParts(a.Sign != b.Sign, static_cast<std::int32_t>(exp), Normal(a.Mant ^ b.Mant ^ kTopBit));
    }
    // Two normal significands: a product of 127 or 128 bits.
    const TWideUnsigned m = TWideUnsigned(a.Mant) * b.Mant;
    const auto high = static_cast<std::uint64_t>(m >> 64);
    const auto low = static_cast<std::uint64_t>(m);
    // One place up when the top bit is clear: each word added to itself
    // through a mask, as shifts by a variable amount cost more.
    const std::uint64_t clear = (high >> 63) - 1;
    const TRounded r = RoundTop(std::int64_t(a.Exp) + b.Exp + 1 + static_cast<std::int64_t>(clear),
                                high + (high & clear) + ((low >> 63) & clear), low + (low & clear));
    if (!InRange(r.Exp)) return Multiply(a, b);
    return TSoftExtended::FromParts(a.Sign != b.Sign, static_cast<std::int32_t>(r.Exp), Normal(r.Mant));
}

inline TSoftExtended operator/(const TSoftExtended& a, const TSoftExtended& b)
{
    if (b.IsZero()) soft_extended_detail::Refuse("extended division by zero");
    const bool sign = a.Sign != b.Sign;
    if (a.IsZero()) return TSoftExtended::FromParts(sign, 0, 0);
    const auto [ma, ea] = soft_extended_detail::Normalised(a);
    const auto [mb, eb] = soft_extended_detail::Normalised(b);
    // 64 bits of quotient, in [2^63, 2^64): ma / mb lies in (1/2, 2), so
    // the dividend moves up 63 places or 64. The remainder against half the
    // divisor decides the rounding.
    const int over = ma >= mb;
    auto [q, r] = soft_extended_detail::DivideWords(ma >> over, over ? ma << 63 : 0, mb);
    const std::uint64_t rest = mb - r;  // r against rest: below, at or above half
    const std::uint64_t up = (r > rest) | ((r == rest) & q);
    // The exact quotient is (q + r / mb) * 2^(ea - eb - 64 + over).
    const std::int64_t lead = ea - eb + over - 1;
    if (lead >= TSoftExtended::kMinExp && lead < TSoftExtended::kMaxExp) {
        q += up;
        if (q == 0) return TSoftExtended::FromParts(sign, static_cast<std::int32_t>(lead + 1), soft_extended_detail::kTopBit);
        return TSoftExtended::FromParts(sign, static_cast<std::int32_t>(lead), q);
    }
    // Near either end: q with two more bits, the rest as sticky.
    const TWideUnsigned wide = (TWideUnsigned(q) << 2) | (TWideUnsigned(r) << 2) / mb;
    const bool sticky = (TWideUnsigned(r) << 2) % mb != 0;
    return soft_extended_detail::Round(sign, ea - eb - 66 + over, wide, sticky);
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
    return soft_extended_detail::Round(false, (e - s) / 2, root, false);
}

namespace soft_extended_detail {
// A normal value whose double is normal too, whatever the rounding does.
[[gnu::always_inline]] inline bool DoubleNormal(const TSoftExtended& v)
{
    return (v.Mant >> 63) && v.Exp >= -1022 && v.Exp <= 1022;
}

// A normal significand's top 53 bits, the 11 below rounded off to nearest,
// ties to even: 2^52 up to 2^53, the last after a carry.
[[gnu::always_inline]] inline std::uint64_t Rounded53(std::uint64_t mant)
{
    const std::uint64_t q = mant >> 11;
    return q + (((mant & kShortBits) + 0x3FF + (q & 1)) >> 11);
}
}  // namespace soft_extended_detail

[[gnu::always_inline]] inline TSoftExtended::operator double() const
{
    // A normal result: a carry out of the 53 bits runs on into the
    // exponent, as it should.
    if (soft_extended_detail::DoubleNormal(*this)) {
        const std::uint64_t q = soft_extended_detail::Rounded53(Mant);
        std::uint64_t bits = (static_cast<std::uint64_t>(Exp + 1022) << 52) + q;
        bits |= static_cast<std::uint64_t>(Sign) << 63;
        return std::bit_cast<double>(bits);
    }
    if (IsZero()) return Sign ? -0.0 : 0.0;
    return soft_extended_detail::ToDouble(*this);
}

[[gnu::always_inline]] inline TSoftExtended RoundedToDouble(const TSoftExtended& v)
{
    // A normal result: a carry out of the 53 bits makes the next power of
    // two.
    if (soft_extended_detail::DoubleNormal(v)) {
        const std::uint64_t q = soft_extended_detail::Rounded53(v.Mant);
        // 2^53 after a carry: moved up it leaves the word, and the new
        // leading bit comes in from the carry.
        const std::uint64_t carried = q >> 53;
        return TSoftExtended::FromParts(v.Sign, static_cast<std::int32_t>(v.Exp + carried),
                                        soft_extended_detail::Normal((q << 11) | (carried << 63)));
    }
    return TSoftExtended(soft_extended_detail::ToDouble(v));
}
