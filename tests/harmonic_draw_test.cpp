// Drawing the harmonics: over many waveforms, the heights asked for are what
// a preview then shows, within a pixel, and the strong harmonics not touched
// stay within a pixel; a removed harmonic falls away.
#include "preview/HarmonicDrawU.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using harmonic_draw::THeights;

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

}  // namespace
