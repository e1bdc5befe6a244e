/*
 * Checks the waveform generators on 256-sample buffers. Fixed shapes are sampled at chosen
 * indices, seeded noise is compared with recorded draws and amplitude bounds, and harmonic specs
 * are parsed, built and normalised, with their error cases.
 */
#include "wave/WaveShapesU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using shapes::TShape;

// Fills a fresh 256-sample vector; the defaults are amplitude 127, duty 0.5 and seed 1.
std::vector<std::int16_t> Make(TShape shape, int amplitude = 127, double duty = 0.5, std::uint32_t seed = 1)
{
    std::vector<std::int16_t> w(256);
    shapes::Generate(shape, amplitude, duty, seed, w.data());
    return w;
}

TEST(Shapes, SamplesAtTheTurningPointsAndHalvesAwayFromZero)
{
    struct Case {
        TShape shape;
        int amplitude;
        double duty;
        int index, value;
    };
    // Worked values. Sine at index 1 is 127·sin(2π/256) ≈ 3.1, so 3. Triangle at index 1 is 127/64
    // ≈ 1.98, so 2. Saw at index 127 is 127·127/128 = 126. Saw at A=1, index 64, is 0.5, which
    // rounds away from zero to 1. Duty 0.25 keeps the square high for 64 samples, indices 0 to 63.
    const Case cases[] = {
        {TShape::Sine, 127, 0.5, 0, 0},      {TShape::Sine, 127, 0.5, 1, 3},      {TShape::Sine, 127, 0.5, 64, 127},
        {TShape::Sine, 127, 0.5, 128, 0},    {TShape::Sine, 127, 0.5, 192, -127}, {TShape::Triangle, 127, 0.5, 1, 2},
        {TShape::Triangle, 127, 0.5, 64, 127}, {TShape::Triangle, 127, 0.5, 128, 0},
        {TShape::Triangle, 127, 0.5, 192, -127}, {TShape::Triangle, 127, 0.5, 255, -2},
        {TShape::Saw, 127, 0.5, 0, 0},       {TShape::Saw, 127, 0.5, 1, 1},       {TShape::Saw, 127, 0.5, 127, 126},
        {TShape::Saw, 127, 0.5, 128, -127},  {TShape::Saw, 1, 0.5, 64, 1},        {TShape::Saw, 1, 0.5, 192, -1},
        {TShape::Square, 127, 0.5, 127, 127}, {TShape::Square, 127, 0.5, 128, -127},
        {TShape::Square, 100, 0.25, 63, 100}, {TShape::Square, 100, 0.25, 64, -100},
        {TShape::Sine, 0, 0.5, 64, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.shape, c.amplitude, c.duty)[static_cast<std::size_t>(c.index)], c.value)
            << static_cast<int>(c.shape) << " A=" << c.amplitude << " i=" << c.index;
}

TEST(Shapes, NoiseIsTheSameForTheSameSeedEverywhere)
{
    // std::mt19937's sequence is fixed by the standard; these are its draws
    // through our mapping, for seed 1 and A = 127.
    const std::vector<std::int16_t> golden = {-57, 52, 92, -119, 6, -69, -86, -26, 82, 65, 76, 62, -21, -104, -24, 23};
    // The first 16 noise samples for seed 1 must match the recorded list.
    const auto noise = Make(TShape::Noise);
    EXPECT_TRUE(std::equal(golden.begin(), golden.end(), noise.begin()));
    // A default-seeded std::mt19937 must give 4123659995 as its 10000th draw, so this checks the
    // library's generator.
    std::mt19937 reference;
    reference.discard(9999);
    EXPECT_EQ(reference(), 4123659995u) << "the generator the help names";
    EXPECT_NE(Make(TShape::Noise, 127, 0.5, 2), noise);
    // For each amplitude every sample lies within ±a. With a=1, both -1 and 1 appear more than 50
    // times in the 256 samples.
    for (int a : {0, 1, 5, 127}) {
        const auto w = Make(TShape::Noise, a, 0.5, 9);
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [a](int v) { return v >= -a && v <= a; }));
        if (a == 1) {
            EXPECT_TRUE(std::count(w.begin(), w.end(), -1) > 50 && std::count(w.begin(), w.end(), 1) > 50);
        }
    }
}

TEST(Harmonics, SumsNormalisedTo127)
{
    std::vector<std::int16_t> w(256);
    shapes::FromHarmonics(shapes::ParseHarmonics("1:1"), w.data());
    EXPECT_EQ(w, Make(TShape::Sine)) << "one harmonic is the sine";
    // A 90° phase with weight 0.5 is still scaled to a peak of 127, so sample 0 is 127 and sample
    // 128 is -127.
    shapes::FromHarmonics(shapes::ParseHarmonics("1:0.5@90"), w.data());
    EXPECT_EQ(w[0], 127);
    EXPECT_EQ(w[128], -127);
    shapes::FromHarmonics(shapes::ParseHarmonics("1:1 3:0.333 5:0.2@90"), w.data());
    int peak = 0;
    for (int v : w) peak = std::max(peak, std::abs(v));
    EXPECT_EQ(peak, 127);
    // Harmonic 2 peaks twice per buffer, at 256/8 = 32 and 32 + 128 = 160.
    shapes::FromHarmonics(shapes::ParseHarmonics("2:1"), w.data());
    EXPECT_EQ(w[32], 127);
    EXPECT_EQ(w[160], 127) << "two periods";

    for (const char* bad : {"", "0:1", "129:1", "1.5:1", "1:-1", "x", "1", "1:", "1:a", "1:1@", "1:1@x", "1:1 2"})
        EXPECT_THROW(shapes::ParseHarmonics(bad), std::invalid_argument) << bad;
    // These parse but give silence and are refused. Harmonic 128 on 256 samples is sin(πi), which
    // is 0 at every sample.
    for (const char* silent : {"1:0", "128:1", "1:0 2:0@45"})
        EXPECT_THROW(shapes::FromHarmonics(shapes::ParseHarmonics(silent), w.data()), std::invalid_argument) << silent;
}

}  // namespace
