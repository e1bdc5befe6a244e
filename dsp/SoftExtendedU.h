// Extended precision without the x87: a 64-bit significand and the x87's
// exponent range, every operation's exact result rounded to nearest, ties to
// even, on integers alone. A value is Mant * 2^(Exp - 63), with Mant's top
// bit set for normal numbers; below the normal range Mant loses its top bits
// as the x87's denormals do.
//
// Overflow, division by zero and the square root of a negative number throw
// std::domain_error or std::overflow_error: our arithmetic never makes an
// infinity or a not-a-number.
#pragma once

#include <cstdint>

// 128-bit integers hold every exact product and quotient we need.
__extension__ typedef unsigned __int128 TWideUnsigned;

class TSoftExtended {
public:
    static constexpr std::int32_t kMinExp = -16382;  // the smallest normal exponent
    static constexpr std::int32_t kMaxExp = 16383;

    constexpr TSoftExtended() = default;
    TSoftExtended(double v);  // exact, as a double always fits
    TSoftExtended(int v) : TSoftExtended(static_cast<double>(v)) {}

    // Rounded to nearest, ties to even; throws std::overflow_error past the
    // largest double (a result too small becomes a denormal or zero).
    explicit operator double() const;

    friend TSoftExtended operator+(const TSoftExtended& a, const TSoftExtended& b);
    friend TSoftExtended operator-(const TSoftExtended& a, const TSoftExtended& b);
    friend TSoftExtended operator*(const TSoftExtended& a, const TSoftExtended& b);
    friend TSoftExtended operator/(const TSoftExtended& a, const TSoftExtended& b);
    friend TSoftExtended sqrt(const TSoftExtended& a);
    TSoftExtended operator-() const
    {
        TSoftExtended r = *this;
        r.Sign = !r.Sign;
        return r;
    }

    bool IsZero() const { return Mant == 0; }

    // For tests: the parts, as the x87 holds them.
    static TSoftExtended FromParts(bool sign, std::int32_t exp, std::uint64_t mant);
    bool Sign = false;
    std::int32_t Exp = 0;
    std::uint64_t Mant = 0;
};

#include "SoftExtendedImpl.h"
