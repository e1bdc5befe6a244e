// The extended type's sine, cosine, angle and rounding: within a few units
// of the last place of MPFR's correctly rounded values, and the very same
// bits from the x87's long double and from our portable type.
#include "dsp/ExtendedMathU.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Soft reads the ten bytes of the x87 layout, so only builds whose long double has a 64-bit
// significand compile.
static_assert(LDBL_MANT_DIG == 64, "the reference is the x87's 80-bit format");

TSoftExtended Soft(long double v)
{
    // Only ten bytes are copied because the rest of a long double's storage is padding with no
    // defined contents; the zeroed array keeps the unread bytes at zero.
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &v, 10);
    std::uint64_t mant;
    std::memcpy(&mant, bytes, 8);
    // The two bytes above the significand are read little-endian: the sign is the top bit and the
    // low 15 bits are the exponent, biased by 16383.
    const unsigned top = static_cast<unsigned>(bytes[8] | bytes[9] << 8);
    const int biased = static_cast<int>(top & 0x7FFF);
    // The significand keeps its explicit integer bit, so 1.0L gives biased 16383, exponent 0 and
    // mantissa 0x8000000000000000; a biased exponent of 0 (zero or subnormal) becomes kMinExp.
    return TSoftExtended::FromParts(top >> 15, biased == 0 ? TSoftExtended::kMinExp : biased - 16383, mant);
}

bool Same(long double a, const TSoftExtended& b)
{
    const TSoftExtended s = Soft(a);
    // Any two zero significands are equal whatever their sign and exponent, so +0 from one type
    // and -0 from the other still match.
    if (s.Mant == 0 && b.Mant == 0) return true;  // zeros of either sign
    return s.Sign == b.Sign && s.Exp == b.Exp && s.Mant == b.Mant;
}

// |got - exact| in units of the last place of a 64-bit significand at the
// exact value (at 2^-64 for values below 1/2: what a sum of such terms needs).
double UlpError(long double got, const mpfr_t exact)
{
    mpfr_t diff, g;
    // 256 bits leave the subtraction exact enough that the error measured is the result's own.
    mpfr_inits2(256, diff, g, (mpfr_ptr) nullptr);
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(diff, g, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    // MPFR's exponent e puts the value in [2^(e-1), 2^e), so scaling by 2^(64-e) makes one unit of
    // a 64-bit significand equal 1: exact 3 has e = 2, unit 2^-62; e is held at 0 below 1/2, so
    // 0.25 is still measured in units of 2^-64.
    const long e = mpfr_zero_p(exact) ? 0 : std::max(0L, static_cast<long>(mpfr_get_exp(exact)));
    mpfr_mul_2si(diff, diff, 64 - e, MPFR_RNDN);
    const double r = mpfr_get_d(diff, MPFR_RNDN);
    mpfr_clears(diff, g, (mpfr_ptr) nullptr);
    return r;
}

std::vector<long double> Angles()
{
    // Zero and tiny angles, where sine is the angle itself, come first.
    std::vector<long double> xs = {0.0L, 1e-30L, -1e-30L, 1e-10L};
    const long double pi = ext_math::Pi<long double>();
    // Multiples of pi/2 and pi/4 out to plus and minus 4 pi are where reduction is hardest, since
    // a sine or cosine there is nearly zero.
    for (int q = -8; q <= 8; ++q) {
        xs.push_back(q * pi / 2);
        xs.push_back(q * pi / 4);
    }
    for (int j = 0; j <= 256; ++j) xs.push_back(j * (pi / 128));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-4 * 3.14159, 4 * 3.14159), frac(-1, 1);
    // A double alone fills only 53 bits; adding up to 1e-17 reaches below a double's last place
    // (about 1.8e-15 near 8) into the long double's extra bits. The fixed seed gives the same
    // angles each run.
    for (int i = 0; i < 20000; ++i) xs.push_back(static_cast<long double>(u(rng)) + static_cast<long double>(frac(rng)) * 1e-17L);
    return xs;
}

TEST(ExtendedMath, SineAndCosineWithinTwoUnitsOfTheLastPlace)
{
    mpfr_t x, s, c;
    mpfr_inits2(256, x, s, c, (mpfr_ptr) nullptr);
    double worst = 0;
    for (const long double v : Angles()) {
        long double ls, lc;
        ext_math::SinCos(v, ls, lc);
        TSoftExtended ss, sc;
        ext_math::SinCos(Soft(v), ss, sc);
        // Both types must agree bit for bit before accuracy is checked at all.
        ASSERT_TRUE(Same(ls, ss) && Same(lc, sc)) << "x = " << static_cast<double>(v);
        mpfr_set_ld(x, v, MPFR_RNDN);
        mpfr_sin_cos(s, c, x, MPFR_RNDN);
        worst = std::max({worst, UlpError(ls, s), UlpError(lc, c)});
        ASSERT_LE(UlpError(ls, s), 2.0) << "sin " << static_cast<double>(v);
        ASSERT_LE(UlpError(lc, c), 2.0) << "cos " << static_cast<double>(v);
    }
    // The worst error over all angles is recorded so the margin under 2 shows in the test output.
    RecordProperty("worst_ulps", std::to_string(worst));
    mpfr_clears(x, s, c, (mpfr_ptr) nullptr);
}

TEST(ExtendedMath, AngleWithinTwoUnitsOfTheLastPlaceAndPiForANegativeAxis)
{
    const long double pi = ext_math::Pi<long double>();
    // The axes and their zeros of either sign: the range is (-pi, pi].
    const struct {
        long double y, x, want;
    } axes[] = {
        {0.0L, 0.0L, 0.0L}, {-0.0L, 0.0L, 0.0L}, {0.0L, -1.0L, pi}, {-0.0L, -3.0L, pi}, {0.0L, 2.0L, 0.0L},
        {5.0L, 0.0L, pi / 2}, {-5.0L, -0.0L, -pi / 2},
    };
    // Exact equality: on the axes the answer must be exactly the rounded pi, pi/2 or 0, and a zero
    // y with a negative x gives pi, never -pi.
    for (const auto& a : axes) {
        EXPECT_EQ(ext_math::Atan2(a.y, a.x), a.want) << a.y << ", " << a.x;
        EXPECT_TRUE(Same(a.want, ext_math::Atan2(Soft(a.y), Soft(a.x)))) << a.y << ", " << a.x;
    }
    mpfr_t y, x, r;
    mpfr_inits2(256, y, x, r, (mpfr_ptr) nullptr);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1000, 1000);
    std::uniform_int_distribution<int> scale(-40, 40);
    // A y of plus or minus 1e-20 with x = -1 sits just either side of the negative axis, so the
    // results fall just under pi and just above -pi.
    std::vector<std::pair<long double, long double>> points = {{1, 1}, {-1, -1}, {1, -1}, {3, 4}, {1e-20L, -1}, {-1e-20L, -1}};
    for (int i = 0; i < 20000; ++i)
        points.emplace_back(std::ldexp(static_cast<long double>(u(rng)), scale(rng)), static_cast<long double>(u(rng)));
    double worst = 0;
    for (const auto& [py, px] : points) {
        const long double got = ext_math::Atan2(py, px);
        ASSERT_TRUE(Same(got, ext_math::Atan2(Soft(py), Soft(px)))) << py << ", " << px;
        mpfr_set_ld(y, py, MPFR_RNDN);
        mpfr_set_ld(x, px, MPFR_RNDN);
        mpfr_atan2(r, y, x, MPFR_RNDN);
        worst = std::max(worst, UlpError(got, r));
        ASSERT_LE(UlpError(got, r), 2.0) << py << ", " << px;
    }
    RecordProperty("worst_ulps", std::to_string(worst));
    mpfr_clears(y, x, r, (mpfr_ptr) nullptr);
}

TEST(ExtendedMath, RoundingTakesHalvesAwayFromZeroAndNothingElse)
{
    // The largest value below one half must give 0; adding 0.5 and truncating would give 1, since
    // 0.5 - 2^-66 + 0.5 rounds up to 1.0.
    const long double justBelowHalf = std::nextafter(0.5L, 0.0L);
    const long double justBelow2_5 = std::nextafter(2.5L, 0.0L);
    const struct {
        long double v;
        std::int64_t want;
    } cases[] = {
        {0.0L, 0}, {1e-30L, 0}, {justBelowHalf, 0}, {0.5L, 1}, {-0.5L, -1}, {justBelow2_5, 2}, {2.5L, 3},
        {-2.5L, -3}, {-justBelow2_5, -2}, {3.5L, 4}, {127.49999999999999999L, 127}, {-128.5L, -129},
        {std::nextafter(127.5L, 200.0L), 128}, {4611686018427387903.5L, 4611686018427387904LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ext_math::RoundHalfAway(c.v), c.want) << static_cast<double>(c.v);
        EXPECT_EQ(ext_math::RoundHalfAway(Soft(c.v)), c.want) << static_cast<double>(c.v);
    }
}

TEST(ExtendedMath, PiIsCorrectlyRounded)
{
    mpfr_t p;
    // Precision 64 is the long double's significand, so rounding pi once here gives the value the
    // long double must hold.
    mpfr_init2(p, 64);
    mpfr_const_pi(p, MPFR_RNDN);
    EXPECT_EQ(ext_math::Pi<long double>(), mpfr_get_ld(p, MPFR_RNDN));
    EXPECT_TRUE(Same(mpfr_get_ld(p, MPFR_RNDN), ext_math::Pi<TSoftExtended>()));
    mpfr_clear(p);
}

}  // namespace
