// Drawing the harmonics: over many waveforms, the heights asked for are what
// a preview then shows, within a pixel, and the strong harmonics not touched
// stay within a pixel; a removed harmonic falls away. A harmonic the strip
// does not show takes the phase that fits with the smallest peak, and no bar
// asked to grow ends lower than it was.
#include "preview/HarmonicDrawU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using harmonic_draw::THeights;

// The amplitude, in sample steps, of a harmonic at height h (h + 1 is the top
// of bar h's range): a cosine of amplitude a is a / 2 in the analysed sound,
// power (a / 2)^2 / 2, and the height is 34 log20 of the power.
double Amplitude(double h) { return std::sqrt(8 * std::pow(20.0, h / 34)); }

// Whether 8 bits can carry harmonic k at height h on `wave`: harmonic k
// replaced by a cosine at the top of that height's range, in the phase it has
// where the strip shows it, in any of 256 phases where it does not, leaves
// every sample at least a step inside -128 .. 127.
bool Carries(const std::int16_t* wave, int k, int h, int shown)
{
    std::complex<double> X;
    for (int n = 0; n < 256; ++n) X += static_cast<double>(wave[n]) * std::polar(1.0, -2 * M_PI * k * n / 256);
    const bool weak = shown < 0 || std::abs(X) <= 128;
    for (int j = 0; j < (weak ? 256 : 1); ++j) {
        const double phase = weak ? 2 * M_PI * j / 256 : std::arg(X);
        double peak = 0;
        for (int n = 0; n < 256; ++n) {
            const double v = wave[n] - 2 * std::real(X * std::polar(1.0, 2 * M_PI * k * n / 256)) / 256 +
                             Amplitude(h + 1) * std::cos(2 * M_PI * k * n / 256 + phase);
            peak = std::max(peak, std::abs(v + 0.5));
        }
        if (peak <= 127) return true;
    }
    return false;
}

int Peak(const std::int16_t* wave)
{
    int peak = 0;
    for (int n = 0; n < 256; ++n) peak = std::max(peak, std::abs(static_cast<int>(wave[n])));
    return peak;
}

TEST(HarmonicDraw, AskedHeightsAreWhatThePreviewShows)
{
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    std::mt19937 rng(11);
    int asked = 0, carried = 0, limited = 0, worstOther = 0, weakMoved = 0, weak = 0, weakWorst = 0;
    for (int n = 0; n < 200; ++n) {
        std::int16_t wave[256];
        // Smooth-ish waveforms with a spread of harmonic levels.
        const int a1 = static_cast<int>(rng() % 60), a2 = static_cast<int>(rng() % 40), a5 = static_cast<int>(rng() % 30);
        for (int i = 0; i < 256; ++i)
            wave[i] = static_cast<std::int16_t>(std::lround(a1 * std::sin(2 * M_PI * i / 256) + a2 * std::cos(4 * M_PI * i / 256 + 1) +
                                                            a5 * std::sin(10 * M_PI * i / 256 + 2) + static_cast<int>(rng() % 5) - 2));
        const THeights before = harmonic_draw::Heights(spline, *fft, wave);
        const int k = 1 + static_cast<int>(rng() % 24);
        const int h = 30 + static_cast<int>(rng() % 50);
        const auto result = harmonic_draw::Set(spline, *fft, wave, {{k, h}});
        const THeights after = result.heights;
        EXPECT_EQ(after, harmonic_draw::Heights(spline, *fft, wave)) << "the heights returned are the preview's";
        if (result.limited) {
            ++limited;
            EXPECT_LT(after[static_cast<std::size_t>(k - 1)], h + 2) << "as far as 8 bits carry it, and no further";
        } else {
            ++asked;
            if (std::abs(after[static_cast<std::size_t>(k - 1)] - h) <= 1) ++carried;
        }
        for (int i = 0; i < harmonic_draw::kBars; ++i) {
            if (i == k - 1) continue;
            const int moved = std::abs(after[static_cast<std::size_t>(i)] - before[static_cast<std::size_t>(i)]);
            if (before[static_cast<std::size_t>(i)] >= 20) worstOther = std::max(worstOther, moved);
            else {
                ++weak;
                if (moved > 1) ++weakMoved;
                weakWorst = std::max(weakWorst, moved);
            }
        }
    }
    EXPECT_EQ(carried, asked) << "every asked height 8 bits can carry, within a pixel";
    EXPECT_GT(asked, 100);
    RecordProperty("asked_beyond_8_bits", std::to_string(limited));
    RecordProperty("weak_bars_worst_move", std::to_string(weakWorst));
    EXPECT_LE(worstOther, 1) << "untouched bars of 20 or more";
    RecordProperty("weak_bars_moved_more_than_a_pixel", std::to_string(weakMoved) + " of " + std::to_string(weak));
}

TEST(HarmonicDraw, RemovedHarmonicsFallAway)
{
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    std::int16_t wave[256];
    for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::int16_t>(std::lround(60 * std::sin(2 * M_PI * i / 256) + 40 * std::sin(6 * M_PI * i / 256)));
    const THeights before = harmonic_draw::Heights(spline, *fft, wave);
    ASSERT_GE(before[2], 60);
    const THeights after = harmonic_draw::Set(spline, *fft, wave, {{3, std::nullopt}}).heights;
    EXPECT_LT(after[2], 0) << "the third harmonic is gone to the rounding's level";
    EXPECT_LE(std::abs(after[0] - before[0]), 1);
}

// A sine of amplitude 100 and its third harmonic asked at 60: the harmonic
// is rounding noise, so it takes the phase of the smallest peak, where 60
// fits (in sine phase the peak is 99). Then a drag across harmonics 5 to 7 at
// 38, as the strip asks it move by move: each one gets there.
TEST(HarmonicDraw, HiddenHarmonicTakesThePhaseOfTheSmallestPeak)
{
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    std::int16_t wave[256];
    for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::int16_t>(std::lround(100 * std::sin(2 * M_PI * i / 256)));
    const THeights before = harmonic_draw::Heights(spline, *fft, wave);
    ASSERT_LT(before[2], 0) << "the third harmonic is only the rounding";
    double sinePhasePeak = 0;
    for (int i = 0; i < 256; ++i)
        sinePhasePeak = std::max(sinePhasePeak, std::abs(100 * std::sin(2 * M_PI * i / 256) + Amplitude(60.5) * std::sin(6 * M_PI * i / 256)));
    ASSERT_LT(sinePhasePeak, 100);

    const auto third = harmonic_draw::Set(spline, *fft, wave, {{3, 60}});
    EXPECT_LE(std::abs(third.heights[2] - 60), 1);
    EXPECT_FALSE(third.limited);
    EXPECT_LE(Peak(wave), std::lround(sinePhasePeak) + 1) << "no more than the sine phase's peak";
    EXPECT_LE(std::abs(third.heights[0] - before[0]), 1);

    const std::vector<std::map<int, std::optional<int>>> moves = {{{5, 38}}, {{5, 38}, {6, 38}}, {{6, 38}, {7, 38}}};
    harmonic_draw::TResult r;
    for (const auto& move : moves) r = harmonic_draw::Set(spline, *fft, wave, move);
    for (int k : {5, 6, 7}) EXPECT_LE(std::abs(r.heights[static_cast<std::size_t>(k - 1)] - 38), 1) << "harmonic " << k;
    EXPECT_LE(std::abs(r.heights[2] - 60), 1) << "the third stays";
    EXPECT_EQ(r.heights, harmonic_draw::Heights(spline, *fft, wave));
}

// Asked heights on waveforms with room and without: a bar asked to grow never
// ends lower than it was, nor above its ask; where 8 bits carry the height it
// is there within a pixel; a bar left more than a pixel short says so.
TEST(HarmonicDraw, AskedToGrowNeverEndsLower)
{
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    struct Shape {
        const char* name;
        double (*sample)(int);
    };
    const Shape shapes[] = {
        {"quiet sine and third", [](int i) { return 40 * std::sin(2 * M_PI * i / 256) + 15 * std::sin(6 * M_PI * i / 256 + 1); }},
        {"sine 100", [](int i) { return 100 * std::sin(2 * M_PI * i / 256); }},
        {"sine 126", [](int i) { return 126 * std::sin(2 * M_PI * i / 256); }},
        {"full square", [](int i) { return i < 128 ? 127.0 : -128.0; }},
        {"full saw", [](int i) { return i - 128.0; }},
        {"sine and octave", [](int i) { return 80 * std::sin(2 * M_PI * i / 256) + 40 * std::cos(4 * M_PI * i / 256); }},
    };
    int carried = 0, fell = 0;
    for (const Shape& shape : shapes)
        for (const int k : {1, 2, 3, 5, 12, 24, 40})
            for (const int h : {20, 45, 70, 84}) {
                SCOPED_TRACE(std::string(shape.name) + ", harmonic " + std::to_string(k) + " asked " + std::to_string(h));
                std::int16_t wave[256];
                for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::int16_t>(std::clamp(std::lround(shape.sample(i)), -128L, 127L));
                const int was = harmonic_draw::Heights(spline, *fft, wave)[static_cast<std::size_t>(k - 1)];
                const bool carries = Carries(wave, k, h, was);
                const auto r = harmonic_draw::Set(spline, *fft, wave, {{k, h}});
                const int now = r.heights[static_cast<std::size_t>(k - 1)];
                if (h > was) {
                    EXPECT_GE(now, was) << "asked to grow from " << was;
                    EXPECT_LE(now, h + 1);
                }
                if (carries) {
                    ++carried;
                    EXPECT_LE(std::abs(now - h), 1) << "8 bits carry it";
                }
                if (now < h - 1) {
                    ++fell;
                    EXPECT_TRUE(r.limited) << "short of the ask without a word";
                }
            }
    EXPECT_GT(carried, 60) << "the table holds heights that fit";
    EXPECT_GT(fell, 20) << "and heights that do not";
}

}  // namespace
