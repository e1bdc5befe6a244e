// Snapping to the levels of a 4-, 5- or 6-bit wave, and the quantize effect,
// against the rule as written: the nearest level of -128 + k 256 / 2^b, the
// lower one on a tie, the top level for anything above it.
#include "wave/WaveEffectsU.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// The rule by search over every level: no arithmetic shared with the unit.
int Nearest(int v, int bits)
{
    std::vector<int> levels;
    for (int k = 0; k < (1 << bits); ++k) levels.push_back(-128 + k * 256 / (1 << bits));
    int best = levels[0];
    for (int level : levels)
        if (std::abs(v - level) < std::abs(v - best)) best = level;  // strict: the lower one stays on a tie
    return v > levels.back() ? levels.back() : best;
}

TEST(Levels, EveryValueAtEveryDepth)
{
    for (int bits : {4, 5, 6})
        for (int v = -128; v <= 127; ++v) EXPECT_EQ(effects::SnapToLevel(v, bits), Nearest(v, bits)) << bits << " bits, " << v;
    EXPECT_EQ(effects::LevelStep(4), 16);
    EXPECT_EQ(effects::LevelStep(5), 8);
    EXPECT_EQ(effects::LevelStep(6), 4);
}

TEST(Levels, TiesAndTheTopByHand)
{
    const struct {
        int bits, value, level;
    } cases[] = {
        {4, -120, -128}, {4, -119, -112}, {4, 8, 0},    {4, 9, 16},     {4, -8, -16}, {4, 104, 96},
        {4, 111, 112},   {4, 112, 112},   {4, 127, 112}, {5, -124, -128}, {5, 4, 0},    {5, -4, -8},
        {5, 123, 120},   {5, 127, 120},   {6, -126, -128}, {6, 2, 0},     {6, -2, -4},  {6, 126, 124},
        {6, 127, 124},
        // Off (any depth outside 1..8) and 8 bits keep the value, limited.
        {0, 37, 37},     {8, 37, 37},     {8, 127, 127}, {0, 300, 127},  {6, -300, -128},
    };
    for (const auto& c : cases) EXPECT_EQ(effects::SnapToLevel(c.value, c.bits), c.level) << c.bits << " bits, " << c.value;
}

TEST(Levels, QuantizeIsTheRuleOnEverySample)
{
    std::array<std::int16_t, 256> every {};
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i - 128);
    const struct {
        effects::TEffect effect;
        int bits;
        const char* name;
    } cases[] = {
        {effects::TEffect::Quantize4, 4, "quantize4"},
        {effects::TEffect::Quantize5, 5, "quantize5"},
        {effects::TEffect::Quantize6, 6, "quantize6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effects::EffectNamed(c.name), c.effect);
        auto w = every;
        EXPECT_TRUE(effects::Apply(c.effect, w.data())) << c.name;
        for (int i = 0; i < 256; ++i) EXPECT_EQ(w[static_cast<std::size_t>(i)], Nearest(i - 128, c.bits)) << c.name << " " << i;
        // Once on the levels, nothing changes.
        const auto once = w;
        EXPECT_FALSE(effects::Apply(c.effect, w.data())) << c.name;
        EXPECT_EQ(w, once);
    }
}

}  // namespace
