// Bar heights against their definition read exactly: from MPFR where the
// build has it, and everywhere from the crossings MPFR gave once, kept in
// bar_crossings.inc. Nothing here takes the running processor's logarithm as
// the answer.
#include "dsp/BarHeightU.h"
#include "dsp/RoundedLogU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#ifdef MORLIX_HAVE_MPFR
#include "BarReference.h"
#endif

namespace {

struct TKeptCrossing {
    long n;
    double first;
    int count;
    int jump;
    int lower;
};
constexpr TKeptCrossing kKeptCrossings[] = {
#include "bar_crossings.inc"
};

// Every height path of the build at once.
void ExpectHeight(double p, int expected)
{
    ASSERT_EQ(bars::BarHeight(p), expected) << std::hexfloat << p;
    ASSERT_EQ(bars::PortableBarHeight(p), expected) << std::hexfloat << p;
    ASSERT_EQ(bars::ExactBarHeight(p), expected) << std::hexfloat << p;
}

TEST(Bars, EveryDoubleNearAWholeHeightHasTheKeptHeight)
{
    long checked = 0;
    for (const TKeptCrossing& c : kKeptCrossings) {
        double p = c.first;
        for (int i = 0; i < c.count; ++i, p = std::nextafter(p, 1e300)) {
            ExpectHeight(p, i < c.jump ? c.lower : c.lower + 1);
            ++checked;
        }
    }
    EXPECT_GT(checked, 180000);
    RecordProperty("doubles_near_whole_heights", std::to_string(checked));
}

TEST(Bars, HeightsAtTheEdges)
{
    const struct {
        double p;
        int h;
    } cases[] = {
        {0.0, 0}, {-1.0, 0}, {1.0, 0}, {20.0, 34}, {400.0, 68}, {4096.0, 94},
        {0x1p-1074, -8449},  // the smallest power a double holds
        // The x87's logarithm on one maker's processors is a unit above the
        // rounded one here, and its height would be -8031.
        {0x1.1924a2dc7c4bbp-1021, -8030},
    };
    for (const auto& c : cases) ExpectHeight(c.p, c.h);
}

#ifdef MORLIX_HAVE_MPFR

// The 64-bit significand's bits of a value of the portable type.
void ExpectSameValue(const TSoftExtended& got, bool sign, long exp, unsigned long long mant, double x)
{
    ASSERT_EQ(got.Mant, mant) << std::hexfloat << x;
    if (mant == 0) return;
    ASSERT_EQ(got.Sign, sign) << std::hexfloat << x;
    ASSERT_EQ(got.Exp, exp) << std::hexfloat << x;
}

TEST(RoundedLog, IsTheLogarithmRoundedToNearest)
{
    bar_reference::TExact exact;
    bool sign;
    long exp;
    unsigned long long mant;
    auto check = [&](double x) {
        exact.Log(x, sign, exp, mant);
        ExpectSameValue(rounded_log::Log(x), sign, exp, mant, x);
    };
    for (double x : {1.0, 2.0, 0.5, 20.0, 3.0, 0x1p-1074, 0x1.fffffffffffffp+1023, 0x1p-1022, 1 + 0x1p-52, 1 - 0x1p-53,
                     0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp+0})
        check(x);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const double x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, static_cast<int>(rng() % 2098) - 1074);
        if (x > 0 && std::isfinite(x)) check(x);
        check(1 + static_cast<double>(static_cast<int>(rng() % 20001) - 10000) * 0x1p-52);  // ln near 0
    }
    for (double bad : {0.0, -1.0, HUGE_VAL, std::nan("")}) EXPECT_THROW(rounded_log::Log(bad), std::domain_error) << bad;
}

TEST(Bars, EveryDoubleNearAWholeHeightGivesTheExactHeight)
{
    bar_reference::TExact exact;
    long checked = 0;
    const auto crossings = bar_reference::ForEachDoubleNearAWholeHeight(exact, [&](long, double p, int h) {
        ExpectHeight(p, h);
        ++checked;
    });
    EXPECT_GT(checked, 180000);
    // The kept crossings, for builds without MPFR, are these very ones.
    ASSERT_EQ(crossings.size(), std::size(kKeptCrossings));
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        const auto& c = crossings[i];
        const auto& k = kKeptCrossings[i];
        EXPECT_TRUE(c.n == k.n && c.first == k.first && c.count == k.count && c.jump == k.jump && c.lower == k.lower)
            << "bar_crossings.inc differs at n = " << c.n;
    }
}

// The band in which the fast paths defer to the exact height must hold their
// error with room to spare, over every range of powers a spectrum can have.
TEST(Bars, TheFastPathsErrorIsWellInsideTheBand)
{
    bar_reference::TExact exact;
    std::mt19937_64 rng(99);
    double worstPortable = 0, worstX87 = 0;
    for (int i = 0; i < 300000; ++i) {
        const double p = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, static_cast<int>(rng() % 1087) - 1074);
        if (!(p > 0) || p > 4096) continue;
        const long n = std::lround(static_cast<double>(bars::PortableHeightValue(p)));
        const double exactOffset = exact.OffsetFrom(p, n);
        const double offset = static_cast<double>(bars::PortableHeightValue(p) - TSoftExtended(static_cast<double>(n)));
        worstPortable = std::max(worstPortable, std::fabs(offset - exactOffset));
#ifndef MORLIX_EXTENDED_IS_SOFT
        const auto offset87 = static_cast<double>(bars::X87HeightValue(p) - static_cast<long double>(n));
        worstX87 = std::max(worstX87, std::fabs(offset87 - exactOffset));
#endif
        ASSERT_EQ(bars::BarHeight(p), exact.Height(p)) << std::hexfloat << p;
    }
    EXPECT_LT(worstPortable, bars::kDecisionBand / 4);
    EXPECT_LT(worstX87, bars::kDecisionBand / 4);
    RecordProperty("portable_error", std::to_string(worstPortable));
    RecordProperty("x87_error", std::to_string(worstX87));
}

#endif  // MORLIX_HAVE_MPFR

}  // namespace
