// The bar heights of the portable path against the x87's, for every double
// near a whole-number height and for millions of others.
#include "dsp/BarHeightU.h"
#include "dsp/SoftExtendedU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
namespace {

// The native build's heights: logl, a division and a product, in long double.
int X87BarHeight(double power)
{
    if (!(power > 0)) return 0;
    const long double q = std::log(static_cast<long double>(power)) / std::log(20.0L);
    return static_cast<int>(34.0L * q);
}

long double AsX87(const TSoftExtended& x)
{
    return std::ldexp(static_cast<long double>(x.Mant), x.Exp - 63) * (x.Sign ? -1 : 1);
}

// Both paths form y = 34 ln p / ln 20 within a few units in the last place of
// a 64-bit significand: |y| < 8500 makes that under 5e-15 each. Where y lies
// farther than kBand from every whole number, the two truncate alike. Within
// it, every double is compared below.
constexpr long double kBand = 2e-14L;

TEST(Bars, ThePortablePathIsWithinItsBoundEverywhere)
{
    std::mt19937_64 rng(99);
    long double worst = 0;
    for (int n = 0; n < 2000000; ++n) {
        const int exp = static_cast<int>(rng() % 1087) - 1074;  // every double up to 4096
        double p = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, exp);
        if (!(p > 0) || p > 4096) continue;
        const long double y87 = 34.0L * (std::log(static_cast<long double>(p)) / std::log(20.0L));
        worst = std::max(worst, std::fabs(AsX87(bars::PortableHeightValue(p)) - y87));
        ASSERT_EQ(bars::PortableBarHeight(p), X87BarHeight(p)) << std::hexfloat << p;
    }
    EXPECT_LT(worst, kBand / 4) << "the two paths' y differ by " << static_cast<double>(worst);
    RecordProperty("largest_difference_in_y", std::to_string(static_cast<double>(worst)));
}

TEST(Bars, EveryDoubleNearAWholeHeightGivesTheX87Height)
{
    long long checked = 0;
    for (int n = -8450; n <= 94; ++n) {
        if (n == 0) continue;  // truncation does not jump at 0
        const long double crossing = std::exp(static_cast<long double>(n) * std::log(20.0L) / 34);
        const double middle = static_cast<double>(crossing);
        for (int direction : {-1, 1}) {
            double p = middle;
            for (int step = 0; step < 100000; ++step) {
                if (p > 0 && p <= 4096) {
                    const long double y = 34.0L * (std::log(static_cast<long double>(p)) / std::log(20.0L));
                    if (std::fabs(y - n) > kBand) break;
                    ASSERT_EQ(bars::PortableBarHeight(p), X87BarHeight(p))
                        << "missing from dsp/BarHeightTable.inc: {" << std::hexfloat << p << std::defaultfloat << ", "
                        << X87BarHeight(p) << "},";
                    ++checked;
                } else if (p > 4096 || p <= 0) {
                    break;
                }
                p = std::nextafter(p, direction < 0 ? 0.0 : 1e300);
            }
        }
    }
    EXPECT_GT(checked, 50000);
    RecordProperty("doubles_in_the_band", std::to_string(checked));
    for (double exact : {1.0, 20.0, 400.0, 4096.0, 0.0, -1.0})
        EXPECT_EQ(bars::PortableBarHeight(exact), X87BarHeight(exact)) << exact;
    EXPECT_EQ(bars::PortableBarHeight(20.0), 34);
}

}  // namespace
#endif
