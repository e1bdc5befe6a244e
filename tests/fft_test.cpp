/*
 * Checks TFFT, a transform of N complex points held in its Re and Im arrays, with N = 1024 as its
 * bit-reversal table shows. It covers the tables, forward transforms of a constant, a cosine and a
 * complex exponential, the inverse of a unit bin, a round trip, and CalcPower over the first N/2
 * bins. The expected values show the forward transform divides by N and the inverse does not: a
 * constant 3.25 lands as 3.25 in bin 0, and a unit bin inverts to a unit exponential. The
 * references come from MPFR when MORLIX_HAVE_MPFR is defined, else from long double cos and sin.
 */
#include "dsp/fftU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#ifdef MORLIX_HAVE_MPFR
#include <cstdint>
#include <mpfr.h>
#endif

namespace {

constexpr int N = TFFT::N;
const double kTwoPi = 6.283185307179586476925286766559;

// cos and sin of 2 pi m j / N, reduced first. Rounded to nearest by MPFR
// where the build has it, so that no processor's sine is the reference.
#ifdef MORLIX_HAVE_MPFR
double CosOrSin(bool cosine, int m, int j)
{
    mpfr_t x;
    mpfr_init2(x, 128);
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul_ui(x, x, static_cast<unsigned long>(2 * ((m * j) % N)), MPFR_RNDN);
    mpfr_div_ui(x, x, N, MPFR_RNDN);
    cosine ? mpfr_cos(x, x, MPFR_RNDN) : mpfr_sin(x, x, MPFR_RNDN);
    const double r = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    return r;
}
double Cos(int m, int j) { return CosOrSin(true, m, j); }
double Sin(int m, int j) { return CosOrSin(false, m, j); }
#else
// Without MPFR the product and sine are taken in long double before the cast to double.
double Cos(int m, int j) { return static_cast<double>(std::cos(6.283185307179586476925286766559L * ((m * j) % N) / N)); }
double Sin(int m, int j) { return static_cast<double>(std::sin(6.283185307179586476925286766559L * ((m * j) % N) / N)); }
#endif

struct FFTFixture : ::testing::Test {
    // Each test gets a fresh transform from the fixture.
    std::unique_ptr<TFFT> fft = std::make_unique<TFFT>();

    void Load(double (*re)(int), double (*im)(int))
    {
        for (int j = 0; j < N; ++j) {
            fft->Re[j] = re(j);
            fft->Im[j] = im(j);
        }
    }
    // Every bin not listed must be zero within tol, and a listed bin its (re, im); ASSERT stops at
    // the first wrong bin.
    void ExpectOnlyBins(std::initializer_list<std::pair<int, std::pair<double, double>>> bins, double tol)
    {
        for (int m = 0; m < N; ++m) {
            double re = 0, im = 0;
            for (auto& b : bins)
                if (b.first == m) { re = b.second.first; im = b.second.second; }
            ASSERT_NEAR(fft->Re[m], re, tol) << "bin " << m;
            ASSERT_NEAR(fft->Im[m], im, tol) << "bin " << m;
        }
    }
};

TEST_F(FFTFixture, TablesHoldTheirKnownEntries)
{
    const int* b = fft->BitRev();
    const std::pair<int, int> rev[] = {{0, 0}, {1, 512}, {2, 256}, {3, 768}, {512, 1}, {1023, 1023}, {5, 640}};
    // Ten-bit reversal: 5 = 0000000101 becomes 1010000000 = 640, and 3 becomes 768.
    for (auto [i, r] : rev) EXPECT_EQ(b[i], r) << i;
    const double* t = fft->SinTable();
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[128], std::sqrt(0.5));
    EXPECT_EQ(t[256], 1.0);
    EXPECT_EQ(t[512], 0.0);
    EXPECT_EQ(t[768], -1.0);
    EXPECT_EQ(t[1024], 0.0);
    // The table runs a quarter period past a full one, to N + N/4 entries, each within 5e-16 of
    // sin(2 pi i / N).
    for (int i = 0; i < N + N / 4; ++i)
        ASSERT_NEAR(t[i], Sin(1, i), 5e-16) << i;  // a few units in the last place
}

TEST_F(FFTFixture, ConstantInputLandsInBinZeroAndHasNoPower)
{
    Load([](int) { return 3.25; }, [](int) { return 0.0; });
    fft->Transform(false);
    ExpectOnlyBins({{0, {3.25, 0}}}, 1e-15);
    fft->CalcPower();
    // Power[0] stays 0 though bin 0 holds 3.25, so CalcPower does not report the constant.
    for (int i = 0; i < N / 2; ++i) EXPECT_EQ(fft->Power[i], 0.0) << i;
}

TEST_F(FFTFixture, RealCosineSplitsIntoItsTwoBins)
{
    Load([](int j) { return Cos(5, j); }, [](int) { return 0.0; });
    fft->Transform(false);
    // A real cosine of amplitude 1 splits into halves at bins 5 and N - 5 = 1019.
    ExpectOnlyBins({{5, {0.5, 0}}, {1019, {0.5, 0}}}, 1e-14);
    fft->CalcPower();
    EXPECT_NEAR(fft->Power[5], 0.5, 1e-13);
    EXPECT_EQ(fft->Power[0], 0.0);
}

TEST_F(FFTFixture, ComplexExponentialLandsInBinMOnly)
{
    Load([](int j) { return Cos(37, j); },
         [](int j) { return Sin(37, j); });
    fft->Transform(false);
    ExpectOnlyBins({{37, {1, 0}}}, 1e-14);
}

TEST_F(FFTFixture, InverseOfAUnitBinIsTheExponential)
{
    Load([](int j) { return j == 37 ? 1.0 : 0.0; }, [](int) { return 0.0; });
    fft->Transform(true);
    for (int j = 0; j < N; ++j) {
        ASSERT_NEAR(fft->Re[j], Cos(37, j), 1e-14) << j;
        ASSERT_NEAR(fft->Im[j], Sin(37, j), 1e-14) << j;
    }
}

TEST_F(FFTFixture, ForwardThenInverseGivesTheInputBack)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> v(-64, 64);
    double re[N], im[N];
    // The comma operator fills both the transform and the saved copy with the same pair.
    for (int j = 0; j < N; ++j) fft->Re[j] = re[j] = v(rng), fft->Im[j] = im[j] = v(rng);
    fft->Transform(false);
    fft->Transform(true);
    for (int j = 0; j < N; ++j) {
        ASSERT_NEAR(fft->Re[j], re[j], 1e-12);
        ASSERT_NEAR(fft->Im[j], im[j], 1e-12);
    }
    // The arrays have a slot N past the last point, which the transforms leave at zero.
    EXPECT_EQ(fft->Re[N], 0.0);  // slot N is never written
    EXPECT_EQ(fft->Im[N], 0.0);
}

TEST_F(FFTFixture, FullScaleFundamentalHasThePowerOfItsAmplitude)
{
    // The phase of 0.3 moves power between Re and Im but not its total.
    Load([](int j) { return 32767.0 / 512 * std::cos(kTwoPi * j / N + 0.3); }, [](int) { return 0.0; });
    fft->Transform(false);
    fft->CalcPower();
    const double a = 32767.0 / 512;
    EXPECT_NEAR(fft->Power[1], a * a / 2, 1e-9);  // 2047.875 and a hair
    EXPECT_NEAR(fft->Power[1], 2047.875, 1e-5);
    for (int i = 2; i < N / 2; ++i) ASSERT_NEAR(fft->Power[i], 0, 1e-20) << i;
}

}  // namespace

#ifdef MORLIX_HAVE_MPFR
// The table's one sine: pi and sin(pi / N) each rounded to nearest to 64
// bits, then to a double.
TEST(FFT, TheTablesSineIsRoundedFromItsDefinition)
{
    mpfr_t pi, s;
    mpfr_inits2(64, pi, s, (mpfr_ptr) nullptr);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_div_ui(s, pi, TFFT::N, MPFR_RNDN);
    mpfr_sin(s, s, MPFR_RNDN);
    EXPECT_EQ(TFFT::SinPiOverN(), mpfr_get_d(s, MPFR_RNDN));
    mpfr_clears(pi, s, (mpfr_ptr) nullptr);
}
#endif
