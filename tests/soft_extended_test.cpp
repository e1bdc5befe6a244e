// The portable extended type against the x87, operation by operation: the
// very same bits for millions of random and constructed operands.
#include "dsp/SoftExtendedU.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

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
