#include "RoundedLogU.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rounded_log {

namespace {

using TLimb = std::uint64_t;

// Fixed point: a non-negative X * 2^-P in W little-endian words, the top
// word the whole part, P = 64 (W - 1). Every operation truncates, so each
// costs at most one unit of 2^-P; Log counts those units into its bound.
class TFixed {
public:
    explicit TFixed(int words) : FWords(static_cast<std::size_t>(words), 0) {}

    // floor(num 2^P / den).
    static TFixed Ratio(int words, TLimb num, TLimb den)
    {
        TFixed r(words);
        TWideUnsigned rest = 0;
        for (std::size_t i = r.FWords.size(); i-- > 0;) {
            const TWideUnsigned cur = (rest << 64) | (i + 1 == r.FWords.size() ? num : 0);
            r.FWords[i] = static_cast<TLimb>(cur / den);
            rest = cur % den;
        }
        return r;
    }

    // (a b) 2^-P, truncated; both below 1.
    friend TFixed operator*(const TFixed& a, const TFixed& b)
    {
        const std::size_t w = a.FWords.size();
        std::vector<TLimb> full(2 * w, 0);
        for (std::size_t i = 0; i < w; ++i) {
            TLimb carry = 0;
            for (std::size_t j = 0; j < w; ++j) {
                const TWideUnsigned t = TWideUnsigned(a.FWords[i]) * b.FWords[j] + full[i + j] + carry;
                full[i + j] = static_cast<TLimb>(t);
                carry = static_cast<TLimb>(t >> 64);
            }
            full[i + w] = carry;
        }
        TFixed r(static_cast<int>(w));
        for (std::size_t i = 0; i < w; ++i) r.FWords[i] = full[i + w - 1];
        return r;
    }

    TFixed DividedBy(TLimb d) const
    {
        TFixed r(static_cast<int>(FWords.size()));
        TWideUnsigned rest = 0;
        for (std::size_t i = FWords.size(); i-- > 0;) {
            const TWideUnsigned cur = (rest << 64) | FWords[i];
            r.FWords[i] = static_cast<TLimb>(cur / d);
            rest = cur % d;
        }
        return r;
    }

    TFixed Times(TLimb k) const
    {
        TFixed r(static_cast<int>(FWords.size()));
        TLimb carry = 0;
        for (std::size_t i = 0; i < FWords.size(); ++i) {
            const TWideUnsigned t = TWideUnsigned(FWords[i]) * k + carry;
            r.FWords[i] = static_cast<TLimb>(t);
            carry = static_cast<TLimb>(t >> 64);
        }
        return r;
    }

    TFixed& operator+=(const TFixed& b)
    {
        TLimb carry = 0;
        for (std::size_t i = 0; i < FWords.size(); ++i) {
            const TWideUnsigned t = TWideUnsigned(FWords[i]) + b.FWords[i] + carry;
            FWords[i] = static_cast<TLimb>(t);
            carry = static_cast<TLimb>(t >> 64);
        }
        return *this;
    }

    // *this - b, for b <= *this.
    TFixed& operator-=(const TFixed& b)
    {
        TLimb borrow = 0;
        for (std::size_t i = 0; i < FWords.size(); ++i) {
            const TLimb x = FWords[i], y = b.FWords[i];
            FWords[i] = x - y - borrow;
            borrow = (x < y || (x == y && borrow)) ? 1 : 0;
        }
        return *this;
    }

    friend bool operator<(const TFixed& a, const TFixed& b)
    {
        for (std::size_t i = a.FWords.size(); i-- > 0;)
            if (a.FWords[i] != b.FWords[i]) return a.FWords[i] < b.FWords[i];
        return false;
    }

    bool IsZero() const
    {
        for (TLimb v : FWords)
            if (v) return false;
        return true;
    }

    static TFixed Units(int words, TLimb n)
    {
        TFixed r(words);
        r.FWords[0] = n;
        return r;
    }

    int TopBit() const
    {
        for (std::size_t i = FWords.size(); i-- > 0;)
            if (FWords[i]) return static_cast<int>(64 * i) + 63 - __builtin_clzll(FWords[i]);
        return -1;
    }

    bool Bit(int i) const { return i >= 0 && ((FWords[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1); }

    bool AnyBitBelow(int i) const
    {
        if (i <= 0) return false;
        const auto word = static_cast<std::size_t>(i / 64);
        for (std::size_t k = 0; k < word; ++k)
            if (FWords[k]) return true;
        return i % 64 != 0 && (FWords[word] & ((TLimb(1) << (i % 64)) - 1)) != 0;
    }

    // Bits lo .. lo + 63.
    TLimb Window(int lo) const
    {
        const auto word = static_cast<std::size_t>(lo / 64);
        const int shift = lo % 64;
        TLimb v = FWords[word] >> shift;
        if (shift && word + 1 < FWords.size()) v |= FWords[word + 1] << (64 - shift);
        return v;
    }

private:
    std::vector<TLimb> FWords;
};

// atanh(num / den) for 0 <= num / den <= 1/3, and a bound on its error in
// units of 2^-P. Each term's power carries under 2 units (the errors shrink
// by s^2 <= 1/9 from term to term), its division one more; the tail after
// the last non-zero power is under 3.
struct TBounded {
    TFixed Value;
    TLimb ErrorUnits;
};
TBounded Atanh(int words, TLimb num, TLimb den)
{
    const TFixed s = TFixed::Ratio(words, num, den);
    const TFixed s2 = s * s;
    TFixed sum = s, power = s;
    TLimb terms = 0;
    for (TLimb odd = 3;; odd += 2) {
        power = power * s2;
        if (power.IsZero()) break;
        sum += power.DividedBy(odd);
        ++terms;
    }
    return {sum, 3 * (terms + 2)};
}

struct TRounded {
    bool Sign;
    std::int32_t Exp;
    std::uint64_t Mant;
    bool operator==(const TRounded&) const = default;
};

// x 2^-P rounded to nearest, ties to even, to 64 bits; x has at least 65.
TRounded RoundTo64(const TFixed& x, int fractionBits, bool sign)
{
    const int top = x.TopBit();
    const int lo = top - 63;
    std::uint64_t mant = x.Window(lo);
    std::int32_t exp = top - fractionBits;
    if (x.Bit(lo - 1) && (x.AnyBitBelow(lo - 1) || (mant & 1))) {
        if (++mant == 0) {
            mant = std::uint64_t(1) << 63;
            ++exp;
        }
    }
    return {sign, exp, mant};
}

}  // namespace

TSoftExtended Log(double x)
{
    if (!(x > 0) || !std::isfinite(x)) throw std::domain_error("the logarithm of a number that is not positive and finite");
    if (x == 1) return TSoftExtended(0.0);
    // x = m 2^k with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh s, s = (m - 1) / (m + 1),
    // with m = a 2^-53 for a whole a, so that s is a ratio of whole numbers.
    int k = 0;
    double m = std::frexp(x, &k);
    if (m < 0.70710678118654752) {
        m *= 2;
        --k;
    }
    const auto a = static_cast<TLimb>(std::ldexp(m, 53));
    const TLimb one = TLimb(1) << 53;
    const bool mBelowOne = a < one;
    const TLimb kAbs = static_cast<TLimb>(k < 0 ? -k : k);

    // More precision until the error interval rounds to one value: ln x is
    // irrational for every x but 1, so it never lies on a rounding boundary.
    for (int words = 4; words <= 64; words *= 2) {
        const int fractionBits = 64 * (words - 1);
        const TBounded ln2 = Atanh(words, 1, 3);
        const TBounded lnm = Atanh(words, mBelowOne ? one - a : a - one, a + one);
        TFixed whole = ln2.Value.Times(2 * kAbs);
        const TFixed part = lnm.Value.Times(2);
        const TLimb error = 2 * kAbs * ln2.ErrorUnits + 2 * lnm.ErrorUnits;
        const bool wholeNegative = k < 0;
        bool negative = wholeNegative;
        if (k == 0 || wholeNegative == mBelowOne) {
            whole += part;
            negative = k == 0 ? mBelowOne : wholeNegative;
        } else if (part < whole) {
            whole -= part;
        } else {
            TFixed r = part;
            r -= whole;
            whole = r;
            negative = mBelowOne;
        }
        const TFixed bound = TFixed::Units(words, error);
        if (!(bound < whole) || whole.TopBit() < 130) continue;
        TFixed low = whole, high = whole;
        low -= bound;
        high += bound;
        const TRounded a1 = RoundTo64(low, fractionBits, negative);
        if (a1 == RoundTo64(high, fractionBits, negative)) return TSoftExtended::FromParts(a1.Sign, a1.Exp, a1.Mant);
    }
    throw std::logic_error("the logarithm was not decided");
}

}  // namespace rounded_log
