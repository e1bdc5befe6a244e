// The portable extended type against the x87, operation by operation: the
// very same bits for millions of random and constructed operands.
#include "dsp/SoftExtendedU.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

static_assert(LDBL_MANT_DIG == 64, "the reference is the x87's 80-bit format");

TSoftExtended FromX87(long double v)
{
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &v, 10);
    std::uint64_t mant;
    std::memcpy(&mant, bytes, 8);
    const unsigned top = static_cast<unsigned>(bytes[8] | bytes[9] << 8);
    const int biased = static_cast<int>(top & 0x7FFF);
    return TSoftExtended::FromParts(top >> 15, biased == 0 ? TSoftExtended::kMinExp : biased - 16383, mant);
}

long double ToX87(const TSoftExtended& x)
{
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &x.Mant, 8);
    const bool denormal = x.Mant != 0 && !(x.Mant >> 63);
    const unsigned biased = x.Mant == 0 || denormal ? 0u : static_cast<unsigned>(x.Exp + 16383);
    const unsigned top = (x.Sign ? 0x8000u : 0u) | biased;
    bytes[8] = static_cast<unsigned char>(top);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

bool Same(const TSoftExtended& a, const TSoftExtended& b)
{
    if (a.Mant == 0 && b.Mant == 0) return a.Sign == b.Sign;
    return a.Sign == b.Sign && a.Exp == b.Exp && a.Mant == b.Mant;
}

std::string Show(const TSoftExtended& x)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%c0x%016llx*2^(%d-63)", x.Sign ? '-' : '+', static_cast<unsigned long long>(x.Mant), x.Exp);
    return buf;
}

// Operands of the kinds the spline and the FFT meet and the kinds that test
// rounding: random significands, few-bit significands (ties), neighbours.
struct TOperands {
    std::mt19937_64 rng {12345};
    long double Next(int expSpread)
    {
        const int kind = static_cast<int>(rng() % 8);
        std::uint64_t mant = rng() | (std::uint64_t(1) << 63);
        if (kind == 0) mant &= ~((std::uint64_t(1) << 40) - 1);    // short significand
        if (kind == 1) mant = (std::uint64_t(1) << 63) | (rng() % 8);  // near a power of two
        if (kind == 2) mant = ~std::uint64_t(0) - rng() % 8;          // just below one
        const int exp = static_cast<int>(rng() % (2 * expSpread + 1)) - expSpread;
        long double v = std::ldexp(static_cast<long double>(mant), exp - 63);
        if (kind == 3) v = static_cast<double>(v);  // what the algorithms store
        return rng() % 2 ? -v : v;
    }
};

TEST(SoftExtended, EveryOperationRoundsAsTheX87Does)
{
    TOperands ops;
    long long checked = 0;
    for (int spread : {2, 70, 200}) {
        for (int n = 0; n < 600000; ++n) {
            const long double a = ops.Next(spread), b = ops.Next(spread);
            const TSoftExtended sa = FromX87(a), sb = FromX87(b);
            ASSERT_TRUE(Same(sa, FromX87(ToX87(sa))));
            const struct {
                const char* op;
                long double x87;
                TSoftExtended soft;
            } results[] = {
                {"+", a + b, sa + sb},
                {"-", a - b, sa - sb},
                {"*", a * b, sa * sb},
                {"/", a / b, sa / sb},
                {"sqrt", std::sqrt(std::fabs(a)), sqrt(FromX87(std::fabs(a)))},
            };
            for (const auto& r : results) {
                ASSERT_TRUE(Same(FromX87(r.x87), r.soft))
                    << Show(sa) << " " << r.op << " " << Show(sb) << ": x87 " << Show(FromX87(r.x87)) << ", ours "
                    << Show(r.soft);
                ++checked;
            }
            // Down to a double, with the x87's one rounding.
            ASSERT_EQ(static_cast<double>(a), static_cast<double>(sa)) << Show(sa);
        }
    }
    EXPECT_EQ(checked, 9000000);
}

TEST(SoftExtended, TiesCarriesAndCancellation)
{
    std::mt19937_64 rng(7);
    for (int n = 0; n < 400000; ++n) {
        // An odd significand times 1.5, 1.25 or 3 lands exactly halfway; a
        // neighbour one exponent down makes a halfway sum.
        const std::uint64_t odd = rng() | (std::uint64_t(1) << 63) | 1;
        const long double a = std::ldexp(static_cast<long double>(odd), static_cast<int>(rng() % 40) - 80);
        const long double small[] = {1.5L, 1.25L, 3.0L, 0.75L, 1.0L + 0x1p-63L};
        const long double b = small[rng() % 5];
        const long double c = std::ldexp(static_cast<long double>(rng() | (std::uint64_t(1) << 63) | 1),
                                         std::ilogb(a) - 63 - static_cast<int>(rng() % 3));
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{a, c}, std::pair{a, -c}, std::pair{a, -a + c}}) {
            const TSoftExtended sx = FromX87(x), sy = FromX87(y);
            ASSERT_TRUE(Same(FromX87(x * y), sx * sy)) << Show(sx) << " * " << Show(sy);
            ASSERT_TRUE(Same(FromX87(x + y), sx + sy)) << Show(sx) << " + " << Show(sy);
            ASSERT_TRUE(Same(FromX87(x / y), sx / sy)) << Show(sx) << " / " << Show(sy);
        }
    }
}

// The paths the spline and the FFT lean on: sums of doubles close in size
// (no rounding, or cancelling to zero), many divisions by one divisor, and
// every double converted in and out.
TEST(SoftExtended, DoublesAndARepeatedDivisor)
{
    std::mt19937_64 rng(99);
    const auto randomDouble = [&](int spread) {
        double v = std::ldexp(static_cast<double>(rng() >> 11 | std::uint64_t(1) << 52), static_cast<int>(rng() % (2 * spread + 1)) - spread - 52);
        if (rng() % 4 == 0) v = std::ldexp(1.0, static_cast<int>(rng() % 24) - 12) * (rng() % 2 ? 1 : 3);  // few bits: carries, zeros
        return rng() % 2 ? -v : v;
    };
    for (int n = 0; n < 1000000; ++n) {
        const double a = randomDouble(12), b = n % 3 == 0 ? -a : randomDouble(12);
        const TSoftExtended sa(a), sb(b);
        ASSERT_TRUE(Same(FromX87(a), sa));
        ASSERT_TRUE(Same(FromX87(static_cast<long double>(a) + b), sa + sb)) << a << " + " << b;
        ASSERT_TRUE(Same(FromX87(static_cast<long double>(a) - b), sa - sb)) << a << " - " << b;
        ASSERT_EQ(static_cast<double>(static_cast<long double>(a) - b), static_cast<double>(sa - sb));
    }
    // Every kind of double in and out: normal, denormal, zero, the largest.
    for (int n = 0; n < 1000000; ++n) {
        std::uint64_t bits = rng();
        if ((bits >> 52 & 0x7FF) == 0x7FF) continue;
        if (n % 5 == 0) bits &= ~(std::uint64_t(0x7FF) << 52);  // denormal or zero
        double v;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_TRUE(Same(FromX87(v), TSoftExtended(v))) << v;
        ASSERT_EQ(static_cast<double>(TSoftExtended(v)), v);
    }
    // Rounded to a double's precision and held again, as a stored double
    // read back: carries into the next power of two, ties, and values below
    // the normal doubles.
    TOperands some;
    for (int n = 0; n < 1000000; ++n) {
        const long double v = n % 4 == 0 ? std::ldexp(some.Next(3), -1030) : some.Next(900);
        ASSERT_TRUE(Same(FromX87(static_cast<double>(v)), RoundedToDouble(FromX87(v)))) << Show(FromX87(v));
    }
    // A divisor kept for thousands of dividends, then the next one.
    TOperands ops;
    for (int run = 0; run < 300; ++run) {
        const long double divisor = ops.Next(3);
        for (int n = 0; n < 3000; ++n) {
            const long double a = ops.Next(3);
            ASSERT_TRUE(Same(FromX87(a / divisor), FromX87(a) / FromX87(divisor))) << Show(FromX87(a)) << " / " << Show(FromX87(divisor));
        }
    }
}

// Division of words by a kept reciprocal, against plain 128-bit division,
// with words that need its rare last correction.
TEST(SoftExtended, DivisionOfWords)
{
    struct TCase {
        std::uint64_t divisor, high, low;
    };
    std::vector<TCase> cases = {
        {0x9cb3f8b43e958b72, 0x988fde72fe8815bb, 0xec97b84c1e07ab36},
        {0x899456c5d897073c, 0x57b3db1aaea27098, 0xf797b888fbeb6ebf},
        {0x805c15fd51298405, 0x614167eaa21b1b83, 0xfde5117f9d86befb},
        {std::uint64_t(1) << 63, (std::uint64_t(1) << 63) - 1, ~std::uint64_t(0)},
        {~std::uint64_t(0), ~std::uint64_t(0) - 1, ~std::uint64_t(0)},
    };
    std::mt19937_64 rng(3);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t divisor = rng() | std::uint64_t(1) << 63;
        cases.push_back({divisor, rng() % divisor, rng()});
    }
    for (const TCase& c : cases) {
        const TWideUnsigned n = (TWideUnsigned(c.high) << 64) | c.low;
        const auto [q, r] = soft_extended_detail::DivideWords(c.high, c.low, c.divisor);
        ASSERT_EQ(q, static_cast<std::uint64_t>(n / c.divisor)) << std::hex << c.divisor << " " << c.high << " " << c.low;
        ASSERT_EQ(r, static_cast<std::uint64_t>(n % c.divisor));
    }
}

// Results at the ends of the x87's range: the usual path must hand them over.
TEST(SoftExtended, RandomOperandsNearTheEnds)
{
    TOperands ops;
    for (const int end : {TSoftExtended::kMinExp, TSoftExtended::kMaxExp}) {
        for (int n = 0; n < 200000; ++n) {
            // Half of the exponent in each operand of a product or quotient,
            // all of it in one of a sum.
            const long double half = std::ldexp(ops.Next(3), end / 2), whole = std::ldexp(ops.Next(2), end - (end > 0 ? 2 : -2));
            const long double other = ops.Next(70) * (n % 2 ? 1 : 0x1p-60L);
            const TSoftExtended sh = FromX87(half), sw = FromX87(whole), so = FromX87(other);
            const long double product = half * half, quotient = whole / other, sum = whole + std::ldexp(other, end - 4);
            if (std::isinf(product)) {
                EXPECT_THROW(sh * sh, std::overflow_error);
            } else {
                ASSERT_TRUE(Same(FromX87(product), sh * sh)) << Show(sh) << " squared";
            }
            if (std::isinf(quotient)) {
                EXPECT_THROW(sw / so, std::overflow_error);
            } else {
                ASSERT_TRUE(Same(FromX87(quotient), sw / so)) << Show(sw) << " / " << Show(so);
            }
            if (!std::isinf(sum)) {
                ASSERT_TRUE(Same(FromX87(sum), sw + FromX87(std::ldexp(other, end - 4)))) << Show(sw) << " + " << Show(FromX87(std::ldexp(other, end - 4)));
            }
        }
    }
}

TEST(SoftExtended, ExtremesAndRefusals)
{
    // The x87's smallest normal and its denormals, and doubles at their ends.
    const long double tiny = std::ldexp(1.0L, -16382);
    const long double cases[][2] = {
        {tiny, 0.5L}, {tiny * 3, 0.25L}, {tiny, 1.0L / 3}, {std::ldexp(1.0L, 16000), std::ldexp(1.0L, 383)},
        {DBL_MIN, 0.5}, {DBL_TRUE_MIN, 0.5}, {DBL_MAX, 1.0}, {-0.0L, 0.0L}, {1.0L, -1.0L},
    };
    for (const auto& c : cases) {
        const TSoftExtended a = FromX87(c[0]), b = FromX87(c[1]);
        EXPECT_TRUE(Same(FromX87(c[0] * c[1]), a * b)) << Show(a) << " * " << Show(b);
        EXPECT_TRUE(Same(FromX87(c[0] + c[1]), a + b)) << Show(a) << " + " << Show(b);
        EXPECT_TRUE(Same(FromX87(c[0] - c[0]), a - a));
    }
    EXPECT_EQ(static_cast<double>(FromX87(DBL_TRUE_MIN / 2)), static_cast<double>(DBL_TRUE_MIN / 2.0L));
    EXPECT_EQ(static_cast<double>(FromX87(DBL_TRUE_MIN * 0.75L)), static_cast<double>(DBL_TRUE_MIN * 0.75L));
    EXPECT_THROW(TSoftExtended(1.0) / TSoftExtended(0.0), std::domain_error);
    EXPECT_THROW(sqrt(TSoftExtended(-2.0)), std::domain_error);
    EXPECT_THROW(static_cast<double>(FromX87(std::ldexp(1.0L, 2000))), std::overflow_error);
    EXPECT_THROW(FromX87(std::ldexp(1.0L, 16383)) * TSoftExtended(2.0), std::overflow_error);
}

}  // namespace
